#include "online/versionchecker.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kzframework/kzkeys.h"
#include "online/curlinstance.h"
#include "online/jsonfields.h"
#include "platform/dialogs.h"

struct VersionChecker::Shared {
    std::atomic<int> state{NoAnswer};
    mutable std::mutex mutex;
    std::string installerName;
    std::string baseAddress;
};

namespace {

void HandleInstallerName(const std::shared_ptr<VersionChecker::Shared>& shared, const URLResponsePtr& response) {
    const Json::Value answer = response->GetJSON();
    if (!answer.isObject() || !answer.isMember("fileName")) return;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->installerName = JsonText(answer["fileName"]);
    }
    shared->state.store(VersionChecker::UpdateAvailable, std::memory_order_release);
}

}  // namespace

VersionChecker::VersionChecker(const std::string& build) : m_shared(std::make_shared<Shared>()) {
    m_localBuild = build == "local";
    m_buildNumber = m_localBuild ? INT_MAX : std::atoi(build.c_str());
    m_shared->baseAddress = WithoutTrailingSlash(KZ::Keys::Get(KZ::Keys::Id::UpdateServiceAddress));
    CheckForUpdate();
}

VersionChecker::~VersionChecker() = default;

void VersionChecker::CheckForUpdate() {
    auto request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(m_shared->baseAddress + "/serverApp/latestVersion/");
    request->AddParameter("version", std::to_string(m_buildNumber));
    std::weak_ptr<Shared> weak = m_shared;
    const int buildNumber = m_buildNumber;
    request->SetResponseCallback([weak, buildNumber](URLResponsePtr response) {
        auto shared = weak.lock();
        if (!shared) return;
        const Json::Value answer = response->GetJSON();
        if (!answer.isObject() || !answer.isMember("version")) {
            shared->state.store(NoVersion, std::memory_order_release);
            return;
        }
        const long long latest = std::strtoll(JsonText(answer["version"]).c_str(), nullptr, 10);
        if (latest <= buildNumber) {
            shared->state.store(UpToDate, std::memory_order_release);
            return;
        }
        auto next = URLRequest::Create();
        next->SetMethod(URLRequest::GET);
        next->SetURL(shared->baseAddress + "/serverApp/getInstallerName/");
        next->SetResponseCallback([weak](URLResponsePtr answer) {
            if (auto shared = weak.lock()) HandleInstallerName(shared, answer);
        });
        // The service hands out the name a moment after it announced the version.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        CurlInstance::GetInstance().AddRequest(next);
    });
    CurlInstance::GetInstance().AddRequest(request);
}

int VersionChecker::IsUpdateAvailable() const { return m_shared->state.load(std::memory_order_acquire); }

std::string VersionChecker::GetUpdateInstallerName() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->installerName;
}

int VersionChecker::AskShouldUpdate() {
    return Platform::MessageBoxCheck("A new version of Qvistor is available. Would you like to install it now?",
                                     "Update Available", 0x44, 1, "QvistorUpdate0");
}
