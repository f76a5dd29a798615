/*
 * Draws the upload meter. libcurl calls on_transfer with byte counts, and it forwards usable
 * upload counts to update. update records the start time on its first call, redraws at most every
 * 100 ms except for the final state, and rewrites the line in place with a carriage return and an
 * erase-to-end sequence. finish erases the line; complete_ blocks any drawing once the total has
 * been reached.
 */
#include "service/upload_progress.h"

#include <cmath>
#include <cstdio>

namespace orvane {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string human_bytes(double bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // For example, 500 gives "500 B" and 1536 gives "1.5 KiB"; sizes beyond TiB stay in TiB.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string clock_time(double seconds) {
  // Rounded to whole seconds first: 3725.4 becomes 3725 and shows "1:02:05", while 75 shows
  // "1:15".
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

std::string UploadProgress::line(std::uint64_t sent, std::uint64_t total, double seconds) {
  const double share =
      total > 0 ? 100.0 * static_cast<double>(sent) / static_cast<double>(total) : 0.0;
  const double rate = seconds > 0 ? static_cast<double>(sent) / seconds : 0.0;
  char percent[16];
  // floor keeps 99.6% showing 99% rather than 100% before the last byte.
  std::snprintf(percent, sizeof percent, "%3.0f%%", std::floor(share));
  std::string text = "Uploading " + human_bytes(static_cast<double>(sent)) + " of " +
                     human_bytes(static_cast<double>(total)) + "  " + percent + "  " +
                     human_bytes(rate) + "/s";
  // The time left appears only while bytes remain and the rate is known. After 2 s with 1 MiB of 4
  // MiB sent, the rate is 512 KiB/s and 3 MiB remain, which gives 6 s, "0:06 left".
  if (rate > 0 && sent < total) {
    text += "  " + clock_time(static_cast<double>(total - sent) / rate) + " left";
  }
  return text;
}

void UploadProgress::update(std::uint64_t sent, std::uint64_t total, Clock::time_point now) {
  // A total of 0 means libcurl does not yet know the size; complete_ stops later callbacks from
  // redrawing a finished line.
  if (total == 0 || complete_) return;
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  const bool done = sent >= total;
  // The first drawing and the drawing that reaches the total skip the 100 ms throttle.
  if (drawn_ && !done && now - last_draw_ < kRedrawEvery) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  terminal_ << '\r' << line(sent, total, seconds) << "\x1b[K" << std::flush;
  drawn_ = true;
  complete_ = done;
  last_draw_ = now;
}

void UploadProgress::finish() {
  if (drawn_) terminal_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

int UploadProgress::on_transfer(void* meter, curl_off_t, curl_off_t, curl_off_t upload_total,
                                curl_off_t uploaded) {
  // Checked before the casts, so a negative count never becomes a huge unsigned value.
  if (upload_total > 0 && uploaded >= 0) {
    static_cast<UploadProgress*>(meter)->update(static_cast<std::uint64_t>(uploaded),
                                                static_cast<std::uint64_t>(upload_total));
  }
  return 0;  // never stops the transfer
}

}  // namespace orvane
