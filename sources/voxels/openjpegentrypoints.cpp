// The OpenJPEG functions the JPEG 2000 helper calls, forwarded to the library opened on the
// first JPEG 2000 code stream (DICOM series only). Without the library every call fails as
// OpenJPEG itself fails: no codec, no stream, OPJ_FALSE.
#include <openjpeg.h>

#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

// A function-local static is built on the first call, once even if several threads arrive
// together, so all entry points share one library object.
Platform::LazyLibrary& OpenJpeg() {
    static Platform::LazyLibrary s_library(QV_OPENJPEG_SONAME);
    return s_library;
}

// Looks a function up by name and gives null, after printing the reason, when it is not found. The
// cast checks nothing, so Function must be the true type of the function called name.
template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = OpenJpeg().Symbol(name, &why);
    if (!address) Print(LogError, "JPEG 2000 data cannot be decoded: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

}  // namespace

extern "C" {

// The functions keep OpenJPEG's own names and C linkage, so that callers built against its header
// link to them unchanged. The second macro argument is the result given when the function cannot
// be reached.
opj_codec_t* opj_create_decompress(OPJ_CODEC_FORMAT format) { QV_FORWARD(opj_create_decompress, nullptr, format); }
// Void functions have no result to fail with, so a caller learns of a missing library from
// opj_create_decompress returning null.
void opj_destroy_codec(opj_codec_t* codec) { QV_FORWARD_VOID(opj_destroy_codec, codec); }
void opj_set_default_decoder_parameters(opj_dparameters_t* parameters) {
    QV_FORWARD_VOID(opj_set_default_decoder_parameters, parameters);
}
OPJ_BOOL opj_setup_decoder(opj_codec_t* codec, opj_dparameters_t* parameters) {
    QV_FORWARD(opj_setup_decoder, OPJ_FALSE, codec, parameters);
}
// Functions are looked up one by one, so a library that lacks this one gives OPJ_FALSE here while
// the rest stay usable.
OPJ_BOOL opj_decoder_set_strict_mode(opj_codec_t* codec, OPJ_BOOL strict) {
    QV_FORWARD(opj_decoder_set_strict_mode, OPJ_FALSE, codec, strict);
}
OPJ_BOOL opj_set_error_handler(opj_codec_t* codec, opj_msg_callback callback, void* data) {
    QV_FORWARD(opj_set_error_handler, OPJ_FALSE, codec, callback, data);
}
OPJ_BOOL opj_set_warning_handler(opj_codec_t* codec, opj_msg_callback callback, void* data) {
    QV_FORWARD(opj_set_warning_handler, OPJ_FALSE, codec, callback, data);
}
OPJ_BOOL opj_set_info_handler(opj_codec_t* codec, opj_msg_callback callback, void* data) {
    QV_FORWARD(opj_set_info_handler, OPJ_FALSE, codec, callback, data);
}
// On success OpenJPEG allocates the image, and the caller must release it with opj_image_destroy.
OPJ_BOOL opj_read_header(opj_stream_t* stream, opj_codec_t* codec, opj_image_t** image) {
    QV_FORWARD(opj_read_header, OPJ_FALSE, stream, codec, image);
}
OPJ_BOOL opj_decode(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* image) {
    QV_FORWARD(opj_decode, OPJ_FALSE, codec, stream, image);
}
OPJ_BOOL opj_end_decompress(opj_codec_t* codec, opj_stream_t* stream) {
    QV_FORWARD(opj_end_decompress, OPJ_FALSE, codec, stream);
}
void opj_image_destroy(opj_image_t* image) { QV_FORWARD_VOID(opj_image_destroy, image); }

opj_stream_t* opj_stream_create(OPJ_SIZE_T bufferSize, OPJ_BOOL input) {
    QV_FORWARD(opj_stream_create, nullptr, bufferSize, input);
}
void opj_stream_destroy(opj_stream_t* stream) { QV_FORWARD_VOID(opj_stream_destroy, stream); }
void opj_stream_set_read_function(opj_stream_t* stream, opj_stream_read_fn function) {
    QV_FORWARD_VOID(opj_stream_set_read_function, stream, function);
}
void opj_stream_set_seek_function(opj_stream_t* stream, opj_stream_seek_fn function) {
    QV_FORWARD_VOID(opj_stream_set_seek_function, stream, function);
}
void opj_stream_set_skip_function(opj_stream_t* stream, opj_stream_skip_fn function) {
    QV_FORWARD_VOID(opj_stream_set_skip_function, stream, function);
}
// OpenJPEG calls release on data when the stream is destroyed, so data must live until then.
void opj_stream_set_user_data(opj_stream_t* stream, void* data, opj_stream_free_user_data_fn release) {
    QV_FORWARD_VOID(opj_stream_set_user_data, stream, data, release);
}
// OpenJPEG cannot learn the total length from the callbacks, so it has to be set before the header
// is read.
void opj_stream_set_user_data_length(opj_stream_t* stream, OPJ_UINT64 length) {
    QV_FORWARD_VOID(opj_stream_set_user_data_length, stream, length);
}

}  // extern "C"
