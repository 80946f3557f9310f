// TCP sockets on the loopback address: what the debug server needs to listen
// on 127.0.0.1, serve one connection at a time and stop from another thread,
// plus the client side its tests use.  BSD sockets; every socket is created
// close-on-exec so child processes never inherit the port.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kHostSocketInvalid = -1;

// A TCP socket (close-on-exec); kHostSocketInvalid on failure, with the
// system's error number in *error.
[[nodiscard]] int host_socket_open_tcp(int* error);
// SO_REUSEADDR, then bind to 127.0.0.1:port (0 = any free port).
[[nodiscard]] bool host_socket_bind_loopback(int socket, uint16_t port, int* error);
[[nodiscard]] bool host_socket_listen(int socket, int backlog);
// The port the socket is bound to; 0 when it cannot be read.
[[nodiscard]] uint16_t host_socket_local_port(int socket);
// Blocks until a client connects; kHostSocketInvalid on failure (also once
// the listening socket has been shut down).
[[nodiscard]] int host_socket_accept(int listening);
// At most length bytes; 0 when the peer closed its sending side, -1 on error.
[[nodiscard]] long host_socket_recv(int socket, void* data, size_t length);
// At most length bytes (never raises SIGPIPE); -1 on error or timeout.
[[nodiscard]] long host_socket_send(int socket, const void* data, size_t length);
// Each send (recv) waits at most ms milliseconds.
void host_socket_set_send_timeout_ms(int socket, uint32_t ms);
void host_socket_set_recv_timeout_ms(int socket, uint32_t ms);
// Wakes a thread blocked in accept or recv on the socket: reads return end
// of data, accept fails.  The socket stays open until closed.
void host_socket_shutdown_read(int socket);
void host_socket_shutdown_write(int socket);
void host_socket_shutdown_both(int socket);
void host_socket_close(int socket);

// Client side: a blocking connection to 127.0.0.1:port, or kHostSocketInvalid.
[[nodiscard]] int host_socket_connect_loopback(uint16_t port);
