#pragma once
// The Base64 alphabet (RFC 4648) one character at a time, for decoders stricter than
// Base64Decode.

// The value (0-63) of a character of the alphabet; -1 for any other byte.
int Base64Index(unsigned char c);
