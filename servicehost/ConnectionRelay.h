#pragma once
// One client connection relayed to the HTTP layer, which serves the other end of a socket pair: what the
// client sends (through its TLS session when it has one) is read once by a request reader, and the HTTP
// layer reads the reader's form of it; what the HTTP layer writes goes back to the client. A request the
// reader refuses is answered here, with "Connection: close", after every answer to the requests before it
// has gone out: nothing of it or after it reaches the HTTP layer. A client that closes its sending side
// after its requests (a half-close) gets their answers: the HTTP layer hears of the close only once it has
// answered them. Once the HTTP layer has ended the connection and its last answer has gone out, the
// client's sending side is closed first and the socket a moment later (or once the client has closed its
// own), so that a client still sending finds the answer, not a reset in its place. A failed TLS handshake
// ends with the alert its session sent. The relay is driven by one thread: Pump when one of its sockets is
// ready and Tick now and then. It registers each socket with the epoll instance for what it can do with it
// now, and reads every socket it watches for reading in every state, so that none reports an end again and
// again.
#include <cstdint>
#include <memory>
#include <string>

#include "servicehost/RequestReader.h"
#include "servicehost/TlsSession.h"

class TConnectionRelay {
public:
    // `client`: the accepted socket; `layer`: this relay's end of the pair; both non-blocking, both closed
    // by the relay. Registered with `epoll` under `tag`. A client that takes nothing of what is written to
    // it for `stallMs` milliseconds (held here or in the system's send buffer) is gone (Tick closes the
    // connection).
    TConnectionRelay(int epoll, void* tag, int client, int layer, std::unique_ptr<TTlsSession> tls,
                     int64_t stallMs);
    ~TConnectionRelay();
    TConnectionRelay(const TConnectionRelay&) = delete;
    TConnectionRelay& operator=(const TConnectionRelay&) = delete;

    // Moves what can move without blocking, both ways. `answered`: the requests the HTTP layer has answered
    // on this connection (a refused request is answered once it has answered every one before it). False
    // once the connection has ended.
    bool Pump(int64_t answered, int64_t now);
    // False once a closing connection's moment for the client to close its side has passed, or the client
    // has taken nothing for the stall limit (it is closed).
    bool Tick(int64_t now);
    // Ends the connection at once.
    void Cut();
    // Whether the client has closed its sending side, or a request was refused, and the HTTP layer has yet
    // to be told that nothing more comes: Pump decides once the HTTP layer has answered (a request answered
    // makes the host pump every such relay).
    bool AwaitsAnswers() const;
    // Whether the client has closed its sending side: it asks nothing more on the connection (the answers
    // to what it asked still go to it).
    bool ClientClosed() const { return clientEof_; }

    const TRequestReader& Reader() const { return reader_; }
    // When the first byte of the request head under way came; 0 between requests.
    int64_t HeadStart() const { return headStart_; }
    // The client's socket (its TCP counters).
    int ClientFd() const { return client_; }
    // Whether the HTTP layer is done with the connection: only the client's side is still being closed.
    bool Closing() const { return lingerUntil_ != 0; }
    // Whether nothing is on its way either way: no byte held here or waiting in the pair, and every byte
    // written to the client taken by it.
    bool Quiet() const;

    // The text of an answer written past the HTTP layer: status line, Content-Type (XML), Content-Length,
    // "Connection: close", `body`.
    static std::string Answer(int status, const std::string& body);

private:
    void ReadClient(int64_t now);
    void WriteLayer();
    void ReadLayer(int64_t now);
    void WriteClient(int64_t now);
    // Reads and drops what the client has sent (a little of it at most).
    void DropUnread();
    void CloseLayer();
    void Close();
    void Watch();

    int epoll_;
    void* tag_;
    int client_, layer_;
    std::unique_ptr<TTlsSession> tls_;
    bool handshaken_;
    TRequestReader reader_;
    std::string toLayer_, toClient_;
    bool clientEof_ = false, clientFailed_ = false;
    bool layerShut_ = false;  // nothing more is written to the HTTP layer
    bool layerEof_ = false;   // the HTTP layer has ended the connection
    bool answeredRefusal_ = false;
    int64_t headStart_ = 0;
    int64_t lingerUntil_ = 0;
    int64_t stallMs_;
    int64_t written_ = 0;  // when the client last took bytes, or bytes for it last came when none were held
    bool inSendBuffer_ = false;  // bytes written to the client may wait in the system's send buffer
    int sendBuffered_ = 0;       // the bytes that waited there at Tick's last look
    uint32_t clientEvents_ = 0, layerEvents_ = 0;
};
