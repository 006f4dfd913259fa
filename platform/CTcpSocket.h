// TCP client connections and a loopback listener on POSIX sockets: bounded connects, sends that write every
// byte (never raising SIGPIPE), bounded receives, and the end-of-stream test of a peer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CTcpSocket {
public:
  CTcpSocket() = default;
  explicit CTcpSocket(int fd) : m_fd(fd) {}
  ~CTcpSocket();
  CTcpSocket(const CTcpSocket&) = delete;
  CTcpSocket& operator=(const CTcpSocket&) = delete;

  // Resolution of a host: a dotted IPv4 address is taken as it is, anything else is looked up. 0, or
  // kResolveFailed with the resolver's code in ResolveError.
  static constexpr int kResolveFailed = -1;
  static int Resolve(const std::string& strHost, uint32_t& nAddrNetOrder, int* pResolveError = nullptr);
  // The resolver's text of a code.
  static std::string ResolveErrorText(int nCode);

  // Connects to an IPv4 address (network byte order), waiting at most nTimeoutMs and giving up early when
  // *pStop turns TRUE. 0 or the errno (ECONNREFUSED, ETIMEDOUT, ECANCELED).
  int Connect(uint32_t nAddrNetOrder, uint16_t nPort, int nTimeoutMs, const std::atomic<bool>* pStop = nullptr);
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

  // Writes every byte, waiting at most nTimeoutMs in all; 0 or the errno (EPIPE for a closed peer,
  // ETIMEDOUT when the peer took nothing in time).
  int Send(const uint8_t* p, size_t n, int nTimeoutMs);
  // Reads what is there, waiting up to nTimeoutMs for the first byte: the count; 0 when nothing came; -1 at
  // the end of the stream or after an error (LastError: 0 for the end of the stream).
  int Recv(uint8_t* p, size_t n, int nTimeoutMs);
  int BytesWaiting() const;
  // One look without waiting: TRUE when the peer has ended the stream or the connection failed.
  bool PeerGone();
  void Shutdown();
  void Close();
  int LastError() const { return m_nLastError; }

private:
  int m_fd = -1;
  int m_nLastError = 0;
};

// Listens on the loopback interface (port 0: any free port).
class CTcpListener {
public:
  ~CTcpListener();
  int Listen(uint16_t nPort = 0);
  uint16_t Port() const { return m_nPort; }
  // The next connection within nTimeoutMs; null when none came.
  std::unique_ptr<CTcpSocket> Accept(int nTimeoutMs);
  void Close();

private:
  int m_fd = -1;
  uint16_t m_nPort = 0;
};
