#pragma once
// The services a tool component is handed when its tool is built, kept with it rather than
// looked up per call; until then an empty set, whose functions are all unset.
#include <memory>
#include <utility>

template <class Services>
class HandedServices {
public:
    void SetServices(std::shared_ptr<const Services> services) { m_services = std::move(services); }

protected:
    std::shared_ptr<const Services> m_services = std::make_shared<Services>();
};
