/*
 * Keeps one program-wide pointer to the caller's set, which is not copied and so must outlive its
 * use.
 */
#include "chunk/services.h"

const FileServiceSet* file_services = nullptr;

void file_services_bind(const FileServiceSet* set) { file_services = set; }
