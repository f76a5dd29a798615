// The one multipart upload that creates a job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/input_set.h"
#include "service/http_exchange.h"
#include "service/upload_progress.h"

namespace orvane {

// POSTs a form with the part "input_kind" and then one part "files" per file,
// in order, each named by its upload_name. libcurl reads the files from disk
// while sending, so no file is held in memory. Any HTTP answer is returned.
// Throws std::runtime_error "curl_easy_init failed", "curl_mime_init failed",
// "curl_mime_filedata: <text>" or "POST /api/jobs failed: <text>"; the form
// and then the handle are released on every path. A `progress` meter, when
// given, is drawn while the body goes out and erased before this returns or
// throws.
HttpResponse post_job(const std::string& url, const std::string& input_kind,
                      const std::vector<UploadFile>& files, int32_t timeout_seconds,
                      UploadProgress* progress = nullptr);

}  // namespace orvane
