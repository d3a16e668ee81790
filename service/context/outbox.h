#pragma once

#include <filesystem>
#include <string>

#include "context/mail_sender.h"

namespace brimvale::cloud {

// Outgoing mail written as one file per message into a folder (no SMTP relay
// is configured): a developer, or a test, opens the newest file to follow a
// reset link.
class Outbox final : public MailSender {
 public:
  explicit Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Returns false when the file could not be written.
  bool send(const std::string& to, const std::string& subject, const std::string& body) const override;

 private:
  std::filesystem::path folder_;
};

}  // namespace brimvale::cloud
