#pragma once
// The engine end of the local IPC channel: one nng pair socket (protocol version 0) over
// the inter-process transport and one thread that serves one request at a time, forwarding
// the texts its command queues and ending each answer with "\t".
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/addresslock.h"
#include "ipc/ipcservices.h"

class IPCCommand;

class NNGListener {
public:
    // Opens the channel at `address` and starts the thread. Failures are logged; the engine
    // then runs without the channel.
    NNGListener(const std::string& address, Ipc::Services services);
    // Ends a request being served (its caller hears why), stops the thread and closes the
    // socket; bounded by the send time-out.
    ~NNGListener();
    NNGListener(const NNGListener&) = delete;
    NNGListener& operator=(const NNGListener&) = delete;

    bool IsListening() const { return m_thread.joinable(); }
    const std::string& GetAddress() const { return m_address; }
    // nng's pipe events: a client of another user is refused as it connects, and a client
    // that leaves mid-answer is no longer sent to.
    void OnPipeEvent(uint32_t pipe, int event);

    // How long a send may wait for the client to take a text.
    static constexpr int k_sendTimeoutMs = 2000;
    static constexpr int k_receiveTimeoutMs = 100;

private:
    void Listen();
    void Serve(const uint8_t* data, size_t size, uint32_t pipe);
    bool Send(const std::string& text);

    std::string m_address;
    std::unique_ptr<Ipc::AddressLock> m_addressLock;
    std::shared_ptr<const Ipc::Services> m_services;
    uint32_t m_socket = 0;
    bool m_socketOpen = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // The pipe of the request being answered, and whether its client went away.
    std::atomic<uint32_t> m_answeredPipe{0};
    std::atomic<bool> m_clientGone{false};
    std::mutex m_commandMutex;
    std::shared_ptr<IPCCommand> m_command;
};
