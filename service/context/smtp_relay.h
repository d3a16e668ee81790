#pragma once

#include <cstdint>
#include <string>

#include "context/mail_sender.h"

namespace brimvale::cloud {

// Hands mails to an SMTP relay (RFC 5321: EHLO, MAIL FROM, RCPT TO, DATA)
// over plain TCP, as a local relay accepts them; the relay does the rest.
class SmtpRelay final : public MailSender {
 public:
  SmtpRelay(std::string host, std::uint16_t port, std::string from)
      : host_(std::move(host)), port_(port), from_(std::move(from)) {}
  bool send(const std::string& to, const std::string& subject, const std::string& body) const override;

 private:
  std::string host_;
  std::uint16_t port_;
  std::string from_;
};

}  // namespace brimvale::cloud
