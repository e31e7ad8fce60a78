#pragma once
// The engine asks its update and usage services at every start. In these tests both
// addresses point at a loopback server that answers "404 Not Found" to everything, so no
// request leaves the machine.
#include <gtest/gtest.h>

#include <memory>

#include "kzframework/kzkeys.h"
#include "support/fakehttpserver.h"

namespace QvTest {

class LoopbackServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_server = std::make_unique<FakeHttpServer>([](const FakeRequest&) { return FakeResponse::Json(404, "{}"); },
                                                    2000, std::chrono::minutes(30));
        KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, m_server->BaseURL());
        KZ::Keys::Set(KZ::Keys::Id::UsageServiceAddress, m_server->BaseURL());
    }
    void TearDown() override { m_server.reset(); }

private:
    std::unique_ptr<FakeHttpServer> m_server;
};

}  // namespace QvTest
