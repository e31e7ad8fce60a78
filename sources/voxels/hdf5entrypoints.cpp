// The HDF5 functions and type handles the Imaris reader uses, forwarded to the library opened
// on the first call. HDF5 and what it needs (libcurl, OpenSSL, libsz) would otherwise be
// loaded, relocated and initialised by every program that links the engine. Without the
// library every call fails as HDF5 itself fails: a negative handle or status.
//
// A name the reader starts to use and this file lacks stops the link of libqvistor.so (it is
// linked with --no-undefined): add it below.
#include <hdf5.h>

#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

Platform::LazyLibrary& Hdf5() {
    static Platform::LazyLibrary s_library(QV_HDF5_SONAME);
    return s_library;
}

void* Report(void* address, const std::string& why) {
    if (!address) Print(LogError, "Imaris files cannot be read: %s", why.c_str());
    return address;
}

template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = Hdf5().Symbol(name, &why);
    return reinterpret_cast<Function*>(Report(address, why));
}

}  // namespace

extern "C" {

// The predefined types are handles that the library sets up in H5open; the header's macros call
// H5open before they read them. These copies are filled from the library's own once it is open.
hid_t H5T_C_S1_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_DOUBLE_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_FLOAT_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_INT32_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_INT64_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_SCHAR_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_SHORT_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_UCHAR_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_UINT_g = H5I_INVALID_HID;
hid_t H5T_NATIVE_USHORT_g = H5I_INVALID_HID;

herr_t H5open(void) {
    static auto* const real = Entry<decltype(H5open)>("H5open");
    if (!real) return -1;
    // The first call copies the handles; the static's guard orders those writes before every
    // later reader.
    static const herr_t s_first = [] {
        const herr_t status = real();
        if (status < 0) return status;
        struct Handle {
            const char* name;
            hid_t& copy;
        };
        const Handle handles[] = {{"H5T_C_S1_g", H5T_C_S1_g},
                                  {"H5T_NATIVE_DOUBLE_g", H5T_NATIVE_DOUBLE_g},
                                  {"H5T_NATIVE_FLOAT_g", H5T_NATIVE_FLOAT_g},
                                  {"H5T_NATIVE_INT32_g", H5T_NATIVE_INT32_g},
                                  {"H5T_NATIVE_INT64_g", H5T_NATIVE_INT64_g},
                                  {"H5T_NATIVE_SCHAR_g", H5T_NATIVE_SCHAR_g},
                                  {"H5T_NATIVE_SHORT_g", H5T_NATIVE_SHORT_g},
                                  {"H5T_NATIVE_UCHAR_g", H5T_NATIVE_UCHAR_g},
                                  {"H5T_NATIVE_UINT_g", H5T_NATIVE_UINT_g},
                                  {"H5T_NATIVE_USHORT_g", H5T_NATIVE_USHORT_g}};
        for (const Handle& handle : handles) {
            std::string why;
            const auto* source = static_cast<const hid_t*>(Report(Hdf5().Variable(handle.name, &why), why));
            if (!source) return herr_t(-1);
            handle.copy = *source;
        }
        return status;
    }();
    return s_first < 0 ? s_first : real();
}

herr_t H5check_version(unsigned major, unsigned minor, unsigned release) {
    QV_FORWARD(H5check_version, -1, major, minor, release);
}
herr_t H5is_library_threadsafe(hbool_t* threadSafe) { QV_FORWARD(H5is_library_threadsafe, -1, threadSafe); }
herr_t H5Eset_auto2(hid_t stack, H5E_auto2_t function, void* data) {
    QV_FORWARD(H5Eset_auto2, -1, stack, function, data);
}
H5I_type_t H5Iget_type(hid_t id) { QV_FORWARD(H5Iget_type, H5I_BADID, id); }
ssize_t H5Iget_name(hid_t id, char* name, size_t size) { QV_FORWARD(H5Iget_name, -1, id, name, size); }

hid_t H5Fopen(const char* name, unsigned flags, hid_t access) { QV_FORWARD(H5Fopen, -1, name, flags, access); }
herr_t H5Fclose(hid_t file) { QV_FORWARD(H5Fclose, -1, file); }
hid_t H5Gopen2(hid_t location, const char* name, hid_t access) {
    QV_FORWARD(H5Gopen2, -1, location, name, access);
}
herr_t H5Gclose(hid_t group) { QV_FORWARD(H5Gclose, -1, group); }
htri_t H5Lexists(hid_t location, const char* name, hid_t access) {
    QV_FORWARD(H5Lexists, -1, location, name, access);
}

htri_t H5Aexists(hid_t object, const char* name) { QV_FORWARD(H5Aexists, -1, object, name); }
hid_t H5Aopen(hid_t object, const char* name, hid_t access) { QV_FORWARD(H5Aopen, -1, object, name, access); }
hid_t H5Aget_space(hid_t attribute) { QV_FORWARD(H5Aget_space, -1, attribute); }
hid_t H5Aget_type(hid_t attribute) { QV_FORWARD(H5Aget_type, -1, attribute); }
herr_t H5Aread(hid_t attribute, hid_t type, void* buffer) { QV_FORWARD(H5Aread, -1, attribute, type, buffer); }
herr_t H5Aclose(hid_t attribute) { QV_FORWARD(H5Aclose, -1, attribute); }

hid_t H5Dopen2(hid_t location, const char* name, hid_t access) {
    QV_FORWARD(H5Dopen2, -1, location, name, access);
}
hid_t H5Dget_space(hid_t dataset) { QV_FORWARD(H5Dget_space, -1, dataset); }
hid_t H5Dget_type(hid_t dataset) { QV_FORWARD(H5Dget_type, -1, dataset); }
herr_t H5Dread(hid_t dataset, hid_t memoryType, hid_t memorySpace, hid_t fileSpace, hid_t transfer,
                         void* buffer) {
    QV_FORWARD(H5Dread, -1, dataset, memoryType, memorySpace, fileSpace, transfer, buffer);
}
herr_t H5Dvlen_reclaim(hid_t type, hid_t space, hid_t transfer, void* buffer) {
    QV_FORWARD(H5Dvlen_reclaim, -1, type, space, transfer, buffer);
}
herr_t H5Dclose(hid_t dataset) { QV_FORWARD(H5Dclose, -1, dataset); }

hid_t H5Screate_simple(int rank, const hsize_t dims[], const hsize_t maxdims[]) {
    QV_FORWARD(H5Screate_simple, -1, rank, dims, maxdims);
}
int H5Sget_simple_extent_dims(hid_t space, hsize_t dims[], hsize_t maxdims[]) {
    QV_FORWARD(H5Sget_simple_extent_dims, -1, space, dims, maxdims);
}
int H5Sget_simple_extent_ndims(hid_t space) { QV_FORWARD(H5Sget_simple_extent_ndims, -1, space); }
hssize_t H5Sget_simple_extent_npoints(hid_t space) { QV_FORWARD(H5Sget_simple_extent_npoints, -1, space); }
herr_t H5Sselect_hyperslab(hid_t space, H5S_seloper_t operation, const hsize_t start[], const hsize_t stride[],
                                     const hsize_t count[], const hsize_t block[]) {
    QV_FORWARD(H5Sselect_hyperslab, -1, space, operation, start, stride, count, block);
}
herr_t H5Sclose(hid_t space) { QV_FORWARD(H5Sclose, -1, space); }

hid_t H5Tcopy(hid_t type) { QV_FORWARD(H5Tcopy, -1, type); }
H5T_class_t H5Tget_class(hid_t type) { QV_FORWARD(H5Tget_class, H5T_NO_CLASS, type); }
H5T_cset_t H5Tget_cset(hid_t type) { QV_FORWARD(H5Tget_cset, H5T_CSET_ERROR, type); }
size_t H5Tget_size(hid_t type) { QV_FORWARD(H5Tget_size, 0, type); }
H5T_sign_t H5Tget_sign(hid_t type) { QV_FORWARD(H5Tget_sign, H5T_SGN_ERROR, type); }
htri_t H5Tis_variable_str(hid_t type) { QV_FORWARD(H5Tis_variable_str, -1, type); }
herr_t H5Tset_cset(hid_t type, H5T_cset_t set) { QV_FORWARD(H5Tset_cset, -1, type, set); }
herr_t H5Tset_size(hid_t type, size_t size) { QV_FORWARD(H5Tset_size, -1, type, size); }
herr_t H5Tclose(hid_t type) { QV_FORWARD(H5Tclose, -1, type); }

}  // extern "C"
