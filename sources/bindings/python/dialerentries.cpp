// The client of a running engine's local message channel. Sending waits for the whole
// answer, so it releases the interpreter lock.
#include <string>

#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

// The raw form takes the request's bytes (id included) as a Python bytes object.
int SendBytes(NNGDialer& dialer, PyObject* bytes) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyBytes_Check(bytes) || PyBytes_AsStringAndSize(bytes, &data, &size) != 0) {
        PyErr_Clear();
        throw std::invalid_argument("in method 'NNGDialer_SendMessage', argument 2: bytes expected");
    }
    const std::string copy(data, size_t(size));
    PyThreadState* released = PyEval_SaveThread();
    const int answer = dialer.SendMessage(reinterpret_cast<const uint8_t*>(copy.data()), copy.size());
    PyEval_RestoreThread(released);
    return answer;
}
int SendText(NNGDialer& dialer, int32_t id, const std::string& payload) { return dialer.SendMessage(id, payload); }

}  // namespace

void AddDialerEntries(Table& table) {
    AddClass<"NNGDialer", NNGDialer>(table, true);
    table.insert(table.end(), {
        Def<"new_NNGDialer", Form<&New<NNGDialer>::Make>, Form<&New<NNGDialer, std::string>::Make>>(),
        Fn<"NNGDialer_Connect", &NNGDialer::Connect, k_releaseGil>(),
        Def<"NNGDialer_SendMessage", Form<&SendText, k_releaseGil>, Form<&SendBytes>>(),
    });
}

}  // namespace PyExtension
