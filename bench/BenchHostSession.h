#pragma once
// The form service's benchmarks through the service host: a host in this process over a session bed's
// folder, serving the form and login services with user ann (password "secret") logged in through it,
// and a kept-alive SOAP client of one request.
#include <curl/curl.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>

#include "data/ConnectionPool.h"
#include "platform/Soap.h"
#include "servicehost/ServiceHost.h"
#include "services/InvokableRegistry.h"
#include "services/LoginService.h"
#include "services/uKMVT.h"
#include "services/uKMVTStruct.h"
#include "tests/servicehost/HostServerCases.h"

namespace benchhost {

struct HostSession {
    // Starts the host with `workers` workers, its calls connecting through `pool` when given, and logs
    // ann in; `error` says why when the login fails.
    void Start(const std::string& folder, int workers, std::string& error, TConnectionPool* pool = nullptr) {
        RegisterKMVTStructInterface(registry);
        RegisterKMVTStructClass(registry, folder, pool);
        TLoginHostOptions options;
        options.Pool = pool;
        RegisterLoginService(registry, folder, options);
        THostSettings hs;
        hs.Port = 0;
        hs.Workers = workers;
        hs.MaxConnectionsPerAddress = 64;
        hs.Folder = folder;
        host = std::make_unique<TServiceHost>(hs, registry, nullptr);
        host->Start();
        address = "127.0.0.1:" + std::to_string(host->Port());
        url = "http://" + address + "/soap/KMVTStruct";
        const std::string login =
            hostservertest::Call(address, "Login", "Login",
                                 "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                     platform::MD5Hex("secret") + "\"/>");
        std::smatch m;
        static const std::regex answer(R"re(\{"sessionid":"([0-9a-f]{32})","appsessionkey":"(.+)"\})re");
        if (!std::regex_match(login, m, answer)) {
            error = "login failed: " + login;
            return;
        }
        session = "sessionid=\"" + m[1].str() + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" +
                  m[2].str() + "\"";
    }
    std::string address, url, session;  // session: the request attributes of ann's session
    TInvokableRegistry registry;
    std::unique_ptr<TServiceHost> host;
};

inline size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// A kept-alive HTTP client of one thread, posting one body of one content type.
struct Poster {
    Poster(const std::string& url, const std::string& contentType, std::string text)
        : envelope(std::move(text)) {
        curl = curl_easy_init();
        headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    }
    ~Poster() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;
    // One call; false when the transfer failed.
    bool Call() {
        answer.clear();
        return curl_easy_perform(curl) == CURLE_OK;
    }
    std::string envelope, answer;  // envelope: the body posted
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
};

// A kept-alive SOAP client of one thread, sending one operation with its arguments.
struct Client : Poster {
    Client(const std::string& url, const std::string& op, const platform::TSoapArguments& args)
        : Poster(url, "text/xml; charset=utf-8",
                 platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", op, args)) {}
};

}  // namespace benchhost
