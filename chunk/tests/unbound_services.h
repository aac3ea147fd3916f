// No file service set bound while one of these lives; the set bound before
// is bound again after it.
#pragma once
#include "chunk/services.h"

struct UnboundServices {
    const FileServiceSet* was = file_services;
    UnboundServices() { file_services_bind(nullptr); }
    ~UnboundServices() { file_services_bind(was); }
    UnboundServices(const UnboundServices&) = delete;
    UnboundServices& operator=(const UnboundServices&) = delete;
};
