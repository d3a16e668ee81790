/*
 * Delivers a mail through one SMTP dialogue on a new TCP connection per call. Conversation turns
 * read and write errors into false, so that send can chain the whole dialogue with && and stop at
 * the first step that fails. The body is escaped before it goes out, so that none of its lines can
 * end the message early.
 */
#include "context/smtp_relay.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "common/time_text.h"

namespace brimvale::cloud {

namespace {

using tcp = boost::asio::ip::tcp;

class Conversation {
 public:
  explicit Conversation(tcp::socket& socket) : socket_(socket) {}

  // Reads one reply (all its continuation lines) and checks its code's first digit.
  bool expect(char first_digit) {
    for (;;) {
      boost::system::error_code ec;
      boost::asio::read_until(socket_, incoming_, "\r\n", ec);
      if (ec) return false;
      std::istream in(&incoming_);
      std::string line;
      std::getline(in, line);
      if (line.size() < 4) return false;
      // A hyphen after the code marks a continuation line: "250-SIZE" is skipped and the following
      // "250 OK" decides.
      if (line[3] == '-') continue;
      return line[0] == first_digit;
    }
  }

  bool say(const std::string& text) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(text), ec);
    return !ec;
  }

 private:
  tcp::socket& socket_;
  // Kept between calls: read_until may take in more than one line, and the surplus belongs to the
  // next read.
  boost::asio::streambuf incoming_;
};

// Lines starting with '.' get another one (RFC 5321 4.5.2); bare LFs become CRLF.
std::string dot_stuffed(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (line_start && c == '.') out += '.';
    // "a\n.b" comes out as "a\r\n..b", while a CRLF already in the text gets no second CR.
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += c;
    line_start = c == '\n';
  }
  return out;
}

}  // namespace

bool SmtpRelay::send(const std::string& to, const std::string& subject, const std::string& body) const {
  try {
    boost::asio::io_context io;
    tcp::socket socket(io);
    tcp::resolver resolver(io);
    // Tries the resolved endpoints in turn and throws when none accepts, which ends in the catch
    // below.
    boost::asio::connect(socket, resolver.resolve(host_, std::to_string(port_)));
    // A relay that stops answering must not hold a request thread forever.
    timeval timeout{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Conversation smtp(socket);
    std::string message = "From: " + from_ + "\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nDate: " + now_iso() +
                          "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + dot_stuffed(body) + "\r\n.\r\n";
    // The first expect takes the relay's greeting, which comes before any command. DATA is
    // answered with a 3xx code, meaning that the text may follow; the last 2xx is the relay
    // accepting the mail.
    bool sent = smtp.expect('2') && smtp.say("EHLO brimvale-cloud\r\n") && smtp.expect('2') &&
                smtp.say("MAIL FROM:<" + from_ + ">\r\n") && smtp.expect('2') && smtp.say("RCPT TO:<" + to + ">\r\n") &&
                smtp.expect('2') && smtp.say("DATA\r\n") && smtp.expect('3') && smtp.say(message) && smtp.expect('2');
    smtp.say("QUIT\r\n");
    if (!sent) std::fprintf(stderr, "[mail] the relay %s:%u refused the mail\n", host_.c_str(), unsigned{port_});
    return sent;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[mail] cannot reach the relay %s:%u: %s\n", host_.c_str(), unsigned{port_}, e.what());
    return false;
  }
}

}  // namespace brimvale::cloud
