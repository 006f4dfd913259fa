// The loopback listener a speech-to-text job hands to its companion program: a TCP socket on 127.0.0.1 and
// a port the system chooses, taking one connection only, from 127.0.0.1 and from a socket of the same user
// (the kernel's socket table says whose it is); any other connection is closed at once. Received bytes are
// cut into lines at CR (LF ignored, empty lines dropped); a line longer than kMaxLine is dropped whole.
// Not threaded: Poll() accepts and reads what is waiting without blocking, from the window's timer.
#pragma once

#include <deque>
#include <string>

class CServerSocket {
public:
  static constexpr size_t kMaxLine = 64 * 1024;

  CServerSocket() = default;
  ~CServerSocket();
  CServerSocket(const CServerSocket&) = delete;
  CServerSocket& operator=(const CServerSocket&) = delete;

  // Listens on 127.0.0.1; nPort receives the port. 0, or the socket error code.
  int Listen(int& nPort);
  // Accepts a waiting connection and reads what has arrived; never blocks.
  void Poll();
  bool HasLines() const { return !m_lines.empty(); }
  // The oldest received line; FALSE when there is none.
  bool PopLine(std::string& strLine);
  bool HasClient() const { return m_nClient >= 0; }
  // Connections closed because they came from elsewhere or a client was already connected.
  int RefusedConnections() const { return m_nRefused; }

  // The owner of the loopback TCP socket with the local and remote ports, from the kernel's socket table;
  // -1 when it is not found.
  static long LoopbackSocketOwner(int nLocalPort, int nRemotePort);

private:
  void Accept();
  void Receive();
  void CloseClient();

  int m_nListen = -1;
  int m_nClient = -1;
  bool m_bHadClient = false;  // the one connection of the job was taken
  int m_nPort = 0;
  std::string m_strLine;
  bool m_bDropping = false;  // inside an over-long line
  std::deque<std::string> m_lines;
  int m_nRefused = 0;
};
