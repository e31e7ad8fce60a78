#pragma once
// The client end of the local IPC channel: sends one request at a time to a running engine
// and prints the texts of its answer. Uses nng and nothing else of the engine; reports
// everything on standard output. A listener run by another user is never asked: the address
// may have been taken by someone else. One thread at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class NNGDialer {
public:
    // Where each answer text goes; standard output ("%s\n") unless set.
    using TextSink = std::function<void(const std::string& text)>;

    // Opens the socket for `address` (the default address when empty).
    explicit NNGDialer(std::string address = {});
    ~NNGDialer();
    NNGDialer(const NNGDialer&) = delete;
    NNGDialer& operator=(const NNGDialer&) = delete;

    // Connects to the engine; false at once (after a line saying so) when none listens.
    bool Connect();
    // Sends the id and the payload as they are (a caller ends its text with one NUL), then
    // prints the answer until its "\t". 0 once the answer is complete, -1 otherwise (also for
    // an answer the engine ended because it was shutting down: the request was not completed).
    int SendMessage(int32_t id, std::string payload);
    // Sends the bytes unchanged as one request (the caller supplies the id).
    int SendMessage(const uint8_t* bytes, size_t size);

    // An answer that stays silent this long, or an engine that goes away before its "\t",
    // ends the wait with a line saying so (and -1).
    void SetAnswerTimeout(int seconds) { m_answerTimeoutSeconds = seconds; }
    void SetTextSink(TextSink sink) { m_sink = std::move(sink); }
    bool IsValid() const { return m_valid; }
    const std::string& GetAddress() const { return m_address; }

    static constexpr int k_defaultAnswerTimeoutSeconds = 60;

    // Shared with nng's pipe callback.
    struct State;

private:
    int ReceiveAnswer();
    void Print(const std::string& text) const;

    std::string m_address;
    bool m_valid = false;
    bool m_socketOpen = false;
    uint32_t m_socket = 0;
    int m_answerTimeoutSeconds = k_defaultAnswerTimeoutSeconds;
    TextSink m_sink;
    // Shared with nng's pipe callback, which may run while the dialer is being destroyed.
    std::shared_ptr<State> m_state;
};
