// The HTTP interface of the local service.
#pragma once

#include <cstdint>

#include "job_store.h"

namespace httplib {
class Server;
}

namespace orvane::local {

// Serves GET /api/health, POST /api/jobs and GET /api/jobs/<id>. Every
// error answer is a JSON object with "error". An upload whose body exceeds
// `max_upload_bytes` gets 413.
void install_routes(httplib::Server& server, JobStore& store, std::uint64_t max_upload_bytes);

}  // namespace orvane::local
