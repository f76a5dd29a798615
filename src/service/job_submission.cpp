/*
 * Builds and sends the multipart POST that creates a job. The form is added in order: first
 * "input_kind", then one "files" part per file, each pointing at the file on disk through its
 * library path and labelled with its upload_name. The shared exchange options are applied, and the
 * progress callback is added when a meter is given. After the perform, the meter is erased and the
 * form is detached before either owner frees anything.
 */
#include "service/job_submission.h"

#include <stdexcept>

#include "service/curl_handle.h"

namespace orvane {

HttpResponse post_job(const std::string& url, const std::string& input_kind,
                      const std::vector<UploadFile>& files, int32_t timeout_seconds,
                      UploadProgress* progress) {
  HttpResponse response;
  CurlHandle handle;
  // Declared after handle, so the form is destroyed first, including when a throw leaves the
  // function.
  CurlMime form(handle);

  curl_mimepart* kind = curl_mime_addpart(form.get());
  curl_mime_name(kind, "input_kind");
  curl_mime_data(kind, input_kind.c_str(), CURL_ZERO_TERMINATED);

  for (const UploadFile& file : files) {
    // The part refers to the file by this narrow path, which is UTF-8 on Windows; the name the
    // server sees is upload_name, not the local path.
    const std::string narrow_path = to_library_path(file.path);
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, "files");
    // A failure here throws before any request is made, and the owners release the partly built
    // form and the handle.
    const CURLcode rc = curl_mime_filedata(part, narrow_path.c_str());
    if (rc != CURLE_OK) {
      throw std::runtime_error(std::string("curl_mime_filedata: ") + curl_easy_strerror(rc));
    }
    curl_mime_filename(part, file.upload_name.c_str());
  }

  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, form.get());
  set_exchange_options(handle.get(), &response.body, timeout_seconds);
  if (progress != nullptr) {
    // Without turning NOPROGRESS off, libcurl never calls the transfer-info function.
    curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, &UploadProgress::on_transfer);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, progress);
  }
  const CURLcode rc = curl_easy_perform(handle.get());
  // This runs before rc is checked, so a failed upload also leaves the terminal line erased.
  if (progress != nullptr) progress->finish();
  // Detach the form before it is freed, whatever the transfer did.
  curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
  if (rc != CURLE_OK) {
    throw std::runtime_error(std::string("POST /api/jobs failed: ") + curl_easy_strerror(rc));
  }
  response.status = handle.response_code();
  return response;
}

}  // namespace orvane
