#pragma once

#include <string>

namespace brimvale::cloud {

// Where reset mails go: an SMTP relay when one is configured, else the outbox
// folder.
class MailSender {
 public:
  virtual ~MailSender() = default;
  // Returns false when the mail could not be handed on.
  virtual bool send(const std::string& to, const std::string& subject, const std::string& body) const = 0;
};

}  // namespace brimvale::cloud
