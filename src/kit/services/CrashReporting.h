// The second analytics and crash-reporting service, configured once at launch. The local
// implementation notes the configuration on the console; crashes go to the system's own handler.
#pragma once

#include <memory>

namespace kit {

class CrashReporting {
public:
    virtual ~CrashReporting() = default;

    static CrashReporting& shared();
    static void install(std::shared_ptr<CrashReporting> service);

    virtual void configure() = 0;
    virtual bool isConfigured() const = 0;
};

class LocalCrashReporting : public CrashReporting {
public:
    void configure() override;
    bool isConfigured() const override { return m_configured; }

private:
    bool m_configured = false;
};

} // namespace kit
