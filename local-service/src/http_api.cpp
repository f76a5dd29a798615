/*
 * Installs the local service's routes on an httplib server. POST /api/jobs streams a multipart
 * body through an Upload: begin_part and content collect the "input_kind" text and write each
 * "files" part straight into an upload directory. After the body ends, validate checks the
 * job-kind rules and admit hands the directory to the JobStore as a queued job. An Upload
 * destroyed before admission removes its directory. Other paths and methods reach catch-all
 * handlers that answer 404 or 405, and answers made by the library itself are rewritten as JSON
 * errors.
 */
#include "http_api.h"

#include <cstdio>
#include <memory>
#include <regex>
#include <system_error>
#include <vector>

#include <httplib.h>

namespace orvane::local {
using nlohmann::json;

namespace {

// Caps the input_kind text; the longest accepted value, "dir_folder", has 10 bytes.
constexpr size_t kMaxKindBytes = 64;
constexpr const char* kKindRule = "input_kind must be \"video\", \"dir_files\" or \"dir_folder\"";
constexpr size_t kWriteBuffer = 1 << 20;

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // dump_record replaces bytes that are not UTF-8, so a client's file name cannot make rendering
  // throw.
  res.set_content(dump_record(body), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
  send_json(res, status, {{"error", message}});
}

// Reads a body that is not wanted, so that the connection stays usable.
void drain(const httplib::Request& req, const httplib::ContentReader& reader) {
  // Returning true keeps the library reading and discarding until the body ends.
  const auto ignore = [](const char*, size_t) { return true; };
  if (req.is_multipart_form_data()) {
    reader([](const httplib::MultipartFormData&) { return true; }, ignore);
  } else {
    reader(ignore);
  }
}

// One upload being received into its own directory. Unless it is admitted
// as a job, the directory and everything in it go when it ends.
class Upload {
 public:
  // The members are declared in the order store_, id_, dir_, so id_ is set before begin_upload
  // uses it. begin_upload may throw; create_job catches that.
  Upload(JobStore& store, std::uint64_t limit)
      : store_(store), id_(random_job_id()), dir_(store.begin_upload(id_)), limit_(limit) {}
  // The open file is closed before its directory is removed.
  ~Upload() {
    close_file();
    if (!admitted_) store_.abandon_upload(id_);
  }

  // A new part begins.
  bool begin_part(const httplib::MultipartFormData& part) {
    // Closing the previous file part records its byte count. If that close fails, returning false
    // stops the read with a 500.
    if (!close_file()) return false;
    current_ = Part::kOther;
    if (part.name == "input_kind") {
      current_ = Part::kKind;
      // A repeated input_kind part replaces the earlier text; it does not extend it.
      kind_.clear();
      seen_kind_ = true;
    } else if (part.name == "files") {
      // Files are stored under their index, such as "000000" and "000001". The client's filename
      // goes only into the record. In the mode "wbe", the 'e' opens the file close-on-exec.
      file_ = std::fopen((dir_ / stored_file_name(files_.size())).c_str(), "wbe");
      if (file_ == nullptr) return fail(500, std::error_code(errno, std::generic_category()));
      std::setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
      // The byte count starts at 0 and is filled in by close_file.
      files_.push_back({{"name", part.filename}, {"bytes", 0}});
      file_bytes_ = 0;
      current_ = Part::kFile;
    }
    return true;
  }

  // Bytes of the current part.
  bool content(const char* data, size_t size) {
    // The limit counts the bytes of every part, not only files, and is checked before anything is
    // stored.
    received_ += size;
    if (received_ > limit_) {
      status_ = 413;
      // The limit is shown in MiB, rounded down; for example, 1 << 20 bytes gives "1 MB".
      message_ = "upload larger than " + std::to_string(limit_ / (1024 * 1024)) + " MB";
      return false;
    }
    switch (current_) {
      case Part::kKind:
        // Checked before appending, so kind_ never holds more than kMaxKindBytes.
        if (kind_.size() + size > kMaxKindBytes) return reject(kKindRule);
        kind_.append(data, size);
        return true;
      case Part::kFile:
        if (std::fwrite(data, 1, size, file_) != size) {
          return fail(500, std::error_code(errno, std::generic_category()));
        }
        file_bytes_ += size;
        return true;
      case Part::kOther:
        return true;
    }
    return true;
  }

  // After the whole body was read: the rules of the job kinds.
  bool validate() {
    if (!close_file()) return false;
    if (!seen_kind_) return reject("missing part \"input_kind\"");
    if (kind_ != "video" && kind_ != "dir_files" && kind_ != "dir_folder") return reject(kKindRule);
    // For example, a video job with two "files" parts is refused with 400.
    if (kind_ == "video" && files_.size() != 1) {
      return reject("a video job takes exactly one part \"files\"");
    }
    if (kind_ != "video" && files_.size() < 2) {
      return reject("a " + kind_ + " job takes at least two parts \"files\"");
    }
    return true;
  }

  // Makes the upload a queued job; returns its identifier.
  const std::string& admit() {
    json record = {{"job_id", id_}, {"input_kind", kind_},  {"status", "queued"},
                   {"stage", ""},   {"created", utc_now()}, {"files", files_}};
    store_.admit(id_, std::move(record));
    // Set only after store_.admit returns. If admit throws, the destructor abandons the upload.
    admitted_ = true;
    return id_;
  }

  int status() const { return status_; }
  const std::string& message() const { return message_; }

 private:
  enum class Part { kOther, kKind, kFile };

  bool reject(std::string message) {
    status_ = 400;
    message_ = std::move(message);
    return false;
  }

  bool fail(int status, std::error_code error) {
    status_ = status;
    message_ = "cannot store upload: " + error.message();
    return false;
  }

  // Returns true when no file is open. Otherwise `ok || fail(...)` yields false and records a 500
  // when fclose fails.
  bool close_file() {
    if (file_ == nullptr) return true;
    // The count is stored before fclose, so it is recorded even when the close fails.
    files_.back()["bytes"] = file_bytes_;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok || fail(500, std::error_code(errno, std::generic_category()));
  }

  JobStore& store_;
  std::string id_;
  std::filesystem::path dir_;
  std::uint64_t limit_;
  std::uint64_t received_ = 0;
  Part current_ = Part::kOther;
  std::FILE* file_ = nullptr;
  std::uint64_t file_bytes_ = 0;  // of the file being written
  bool seen_kind_ = false;
  std::string kind_;
  json files_ = json::array();
  bool admitted_ = false;
  int status_ = 0;
  std::string message_;
};

void create_job(JobStore& store, std::uint64_t limit, const httplib::Request& req,
                httplib::Response& res, const httplib::ContentReader& reader) {
  if (!req.is_multipart_form_data()) {
    drain(req, reader);
    return send_error(res, 400, "expected a multipart/form-data body");
  }
  // Held by unique_ptr so that the Upload's destructor, and with it the cleanup, runs on every
  // return path below.
  std::unique_ptr<Upload> upload;
  try {
    upload = std::make_unique<Upload>(store, limit);
  } catch (const std::exception& e) {
    drain(req, reader);
    return send_error(res, 500, std::string("cannot store upload: ") + e.what());
  }
  // The reader returns false when a callback refuses or when the body is malformed or cut short.
  const bool read =
      reader([&](const httplib::MultipartFormData& part) { return upload->begin_part(part); },
             [&](const char* data, size_t size) { return upload->content(data, size); });
  if (!read) {
    // The Upload's own reason comes first. Otherwise a 413 already set by the library means the
    // body exceeded the payload limit.
    if (upload->status() != 0) return send_error(res, upload->status(), upload->message());
    if (res.status == 413) return send_error(res, 413, "upload larger than the service accepts");
    return send_error(res, 400, "malformed or incomplete multipart body");
  }
  if (!upload->validate()) return send_error(res, upload->status(), upload->message());
  try {
    const std::string& id = upload->admit();
    send_json(res, 200, {{"job_id", id}, {"status", "queued"}});
  } catch (const std::exception& e) {
    send_error(res, 500, std::string("cannot store job: ") + e.what());
  }
}

// The paths the service knows, and the one method each takes.
const char* allowed_method(const std::string& path) {
  // Matches exactly one path segment, like the GET route below.
  static const std::regex job(R"(/api/jobs/[^/]+)");
  if (path == "/api/health") return "GET";
  if (path == "/api/jobs") return "POST";
  if (std::regex_match(path, job)) return "GET";
  return nullptr;
}

}  // namespace

void install_routes(httplib::Server& server, JobStore& store, std::uint64_t max_upload_bytes) {
  // The library refuses bodies over this length on its own. Upload::content enforces the same
  // limit on the streamed parts.
  server.set_payload_max_length(max_upload_bytes);
  server.Get("/api/health", [&store](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, {{"status", "ok"}, {"jobs", store.counts()}});
  });
  server.Post("/api/jobs",
              [&store, max_upload_bytes](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
                create_job(store, max_upload_bytes, req, res, reader);
              });
  server.Get(R"(/api/jobs/([^/]+))", [&store](const httplib::Request& req, httplib::Response& res) {
    // matches[1] is the captured segment; any segment that is not a known id gets 404.
    const std::optional<json> record = store.record(req.matches[1]);
    if (!record) return send_error(res, 404, "no such job");
    send_json(res, 200, *record);
  });

  // Everything else: 405 on a known path, 404 elsewhere.
  const auto other = [](const httplib::Request& req, httplib::Response& res) {
    if (const char* method = allowed_method(req.path)) {
      // A 405 answer names the one method the path takes.
      res.set_header("Allow", method);
      return send_error(res, 405, "method " + req.method + " not allowed on " + req.path);
    }
    send_error(res, 404, "not found");
  };
  // These patterns match everything, so they come after the specific routes, which httplib tries
  // first because they were registered earlier.
  server.Get(".*", other);
  server.Put(".*", other);
  server.Patch(".*", other);
  server.Delete(".*", other);
  server.Options(".*", other);
  // POST handlers receive a content reader, so an unwanted body is drained before answering.
  server.Post(".*", [other](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
    drain(req, reader);
    other(req, res);
  });

  // Answers that the HTTP library makes itself (a malformed request, a body
  // over the limit) get a JSON error too.
  const httplib::Server::HandlerWithResponse library_error = [](const httplib::Request&,
                                                                httplib::Response& res) {
    // A body already set by one of the handlers above is kept. Only the library's bare answers get
    // a JSON error.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    send_error(
        res, res.status,
        res.status == 413 ? "upload larger than the service accepts" : "request not understood");
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(library_error);
}

}  // namespace orvane::local
