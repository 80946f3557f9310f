// TCP sockets on the loopback address, on BSD sockets.
#include "platform/host_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace {
sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

int host_socket_open_tcp(int* error) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0 && error != nullptr) *error = errno;
  return s < 0 ? kHostSocketInvalid : s;
}

bool host_socket_bind_loopback(int socket, uint16_t port, int* error) {
  int one = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopback_address(port);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
  if (error != nullptr) *error = errno;
  return false;
}

bool host_socket_listen(int socket, int backlog) { return ::listen(socket, backlog) == 0; }

uint16_t host_socket_local_port(int socket) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return ntohs(a.sin_port);
}

int host_socket_accept(int listening) {
  sockaddr_in peer{};
  socklen_t n = sizeof peer;
  int s = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &n, SOCK_CLOEXEC);
  return s < 0 ? kHostSocketInvalid : s;
}

long host_socket_recv(int socket, void* data, size_t length) {
  ssize_t n;
  do n = ::recv(socket, data, length, 0);
  while (n < 0 && errno == EINTR);
  return long(n);
}

long host_socket_send(int socket, const void* data, size_t length) {
  ssize_t n;
  do n = ::send(socket, data, length, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return long(n);
}

namespace {
void set_timeout(int socket, int option, uint32_t ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = suseconds_t(ms % 1000) * 1000;
  ::setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}
}  // namespace

void host_socket_set_send_timeout_ms(int socket, uint32_t ms) { set_timeout(socket, SO_SNDTIMEO, ms); }
void host_socket_set_recv_timeout_ms(int socket, uint32_t ms) { set_timeout(socket, SO_RCVTIMEO, ms); }

void host_socket_shutdown_read(int socket) { ::shutdown(socket, SHUT_RD); }
void host_socket_shutdown_write(int socket) { ::shutdown(socket, SHUT_WR); }
void host_socket_shutdown_both(int socket) { ::shutdown(socket, SHUT_RDWR); }

void host_socket_close(int socket) {
  if (socket >= 0) ::close(socket);
}

int host_socket_connect_loopback(uint16_t port) {
  int s = host_socket_open_tcp(nullptr);
  if (s == kHostSocketInvalid) return s;
  sockaddr_in a = loopback_address(port);
  int rc;
  do rc = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  while (rc < 0 && errno == EINTR);
  if (rc == 0) return s;
  ::close(s);
  return kHostSocketInvalid;
}
