// One-shot reads and writes outside the live reader's polling. S7 operations
// share one cached session (reopened once when a job on it fails) and run one
// at a time under write_session_; Modbus writes open a connection per write
// and hold no manager lock while they talk to the device.
#include <chrono>

#include "serial/modbus_client.h"
#include "serial/serial_manager.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kOneShotTimeout{3000};

}  // namespace

Result<ConnectionTarget> SerialManager::write_target() {
  auto record = connection_.lock();
  if (record.poisoned()) return AppError::serial("Lock poisoned: " + std::string(kLockPoisonedMessage));
  if (!*record) return AppError::serial("Not connected — cannot write to PLC");
  return ConnectionTarget{(*record)->host, (*record)->port, (*record)->protocol};
}

template <class T, class Job>
Result<T> SerialManager::s7_one_shot(Job job) {
  auto target = write_target();
  if (!target.ok()) return std::move(target).error();

  auto session = write_session_.lock();
  if (session.poisoned()) {
    return AppError::serial("Write session lock poisoned: " + std::string(kLockPoisonedMessage));
  }
  if (*session) {
    Result<T> cached = job(**session);
    if (cached.ok()) return cached;
    session->reset();  // its failure is not shown: only the fresh session's outcome counts
  }
  auto address = resolve_target_addr(target->host, target->port);
  if (!address.ok()) return std::move(address).error();
  auto client = s7_connect_direct(*address, kOneShotTimeout);
  if (!client.ok()) return std::move(client).error();
  Result<T> fresh = job(*client);
  if (fresh.ok()) session->emplace(std::move(client).value());
  return fresh;
}

Result<std::int16_t> SerialManager::s7_read_db_int(std::uint16_t db, std::uint16_t start) {
  return s7_one_shot<std::int16_t>([&](S7Client& c) { return c.read_db_int(db, start); });
}

Result<void> SerialManager::s7_write_db(std::uint16_t db, std::uint16_t start, std::int16_t value) {
  return s7_one_shot<void>([&](S7Client& c) { return c.write_db_int(db, start, value); });
}

Result<void> SerialManager::s7_write_db_real(std::uint16_t db, std::uint16_t start, float value) {
  return s7_one_shot<void>([&](S7Client& c) { return c.write_db_real(db, start, value); });
}

Result<void> SerialManager::s7_write_db_bool(std::uint16_t db, std::uint16_t byte, std::uint8_t bit, bool value) {
  // Refused before the session is touched, so that a bad request costs neither
  // the cached session nor a new connection.
  if (bit > 7) {
    if (auto target = write_target(); !target.ok()) return std::move(target).error();
    return S7Client::bit_offset_out_of_range(db, bit);
  }
  return s7_one_shot<void>([&](S7Client& c) { return c.write_db_bool(db, byte, bit, value); });
}

Result<TcpStream> SerialManager::modbus_write_connect(std::string_view host, std::uint16_t port) {
  const std::string address_text = std::string(host) + ":" + std::to_string(port);
  auto addresses = resolve_socket_addresses(address_text);
  if (!addresses.ok()) return AppError::serial("DNS resolve failed: " + addresses.error().message());
  if (addresses->empty()) return AppError::serial("No address found");
  auto stream = tcp_connect_direct(addresses->front(), kOneShotTimeout);
  if (!stream.ok()) return AppError::serial("Modbus write TCP connect failed: " + stream.error().message());
  (void)stream->set_read_timeout(kOneShotTimeout);
  (void)stream->set_write_timeout(kOneShotTimeout);
  return stream;
}

Result<void> SerialManager::modbus_write_coil(std::uint16_t address, bool value, std::uint8_t unit_id) {
  auto target = write_target();
  if (!target.ok()) return std::move(target).error();
  auto stream = modbus_write_connect(target->host, target->port);
  if (!stream.ok()) return std::move(stream).error();
  ModbusTcpClient client(std::move(stream).value(), unit_id);
  return client.write_single_coil(address, value);
}

Result<void> SerialManager::modbus_write_register(std::uint16_t address, std::int16_t value, std::uint8_t unit_id) {
  auto target = write_target();
  if (!target.ok()) return std::move(target).error();
  auto stream = modbus_write_connect(target->host, target->port);
  if (!stream.ok()) return std::move(stream).error();
  ModbusTcpClient client(std::move(stream).value(), unit_id);
  return client.write_single_register(address, value);
}

}  // namespace brimvale
