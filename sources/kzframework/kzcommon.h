#pragma once
// Small shared helpers: base64, wildcard matching, integer powers, the working directory
// and the memory figures of the machine and the process.
#include <cstdint>
#include <string>

struct SystemMemoryStatus {
    uint64_t memoryLoad = 0;  // percent of physical memory in use
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPageFile = 0;
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
    uint64_t availableExtendedVirtual = 0;
};

// Standard base64 (RFC 4648), padded with "=", no line breaks.
std::string Base64Encode(const unsigned char* data, unsigned int length);
// Decodes up to the first "=" or character outside the alphabet.
std::string Base64Decode(const std::string& text);

// "?" matches one byte, "*" any run; every other byte exactly.
bool WildCmp(const char* text, const char* pattern);
// As above; reports where star number `starIndex` matched. Set `first` to null before.
bool WildCmp(const char* text, const char* pattern, int starIndex, const char*& first, const char*& last);
// "*" matches a run of digits only; "?" is an ordinary byte.
// A digit in the user's default locale (the locale built from the empty name).
bool IsUserDigit(char c);
bool WildDigit(const char* text, const char* pattern);
bool WildDigit(const char* text, const char* pattern, int starIndex, const char*& first, const char*& last);

// Integer power with 32-bit wrap-around; a negative exponent asserts and gives 0.
int ipow(int base, int exponent);

// The set bits of the value read as unsigned 32 bits (-1 has 32).
int CountSetBits(int value);
// The current time in UTC as "YYYY-MM-DDTHH:MM:SSZ".
std::string GetCurrentTimestamp();

std::string GetCurrentWorkingDirectory();
SystemMemoryStatus GetSystemMemoryStatus();
// Private bytes of this process: anonymous resident memory plus what is swapped out.
uint64_t GetProcessMemoryUsage();
