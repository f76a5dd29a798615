// orvane-web-local: the job service on one machine.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

#include <httplib.h>

#include "http_api.h"
#include "job_store.h"
#include "service_options.h"
#include "workers.h"

using namespace orvane::local;

int main(int argc, char** argv) {
  ServiceSettings settings;
  try {
    cxxopts::Options options = make_service_options();
    const cxxopts::ParseResult parsed = options.parse(argc, argv);
    if (parsed.count("help") != 0) {
      std::cout << options.help() << '\n';
      return 0;
    }
    settings = read_service_settings(parsed);
  } catch (const std::exception& e) {
    std::cerr << "orvane-web-local: " << e.what() << '\n';
    return 3;
  }

  // SIGINT and SIGTERM are taken by one thread that stops the service;
  // every other thread starts with them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    JobStore store(settings.data_dir);
    httplib::Server server;
    install_routes(server, store, settings.max_upload_mb * 1024 * 1024);
    const int port = settings.port == 0
                         ? server.bind_to_any_port(settings.host)
                         : (server.bind_to_port(settings.host, settings.port) ? settings.port : -1);
    if (port <= 0) {
      std::cerr << "orvane-web-local: cannot listen on " << settings.host << ":" << settings.port
                << '\n';
      return 2;
    }
    WorkerPool workers(store, settings.workers,
                       std::chrono::duration<double>(settings.stage_delay));
    std::thread stopper([&server, &store, stop_signals] {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      store.stop();
      server.stop();
    });
    const bool v6 = settings.host.find(':') != std::string::npos;
    std::cout << "orvane-web-local listening on http://" << (v6 ? "[" : "") << settings.host
              << (v6 ? "]" : "") << ":" << port << std::endl;
    server.listen_after_bind();
    // Should the server end on its own, the stopper still waits for a signal:
    // send it one, so that it is done with the server before the server goes.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::cout << "orvane-web-local stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "orvane-web-local: " << e.what() << '\n';
    return 2;
  }
  return 0;
}
