#include "platform/posix/sim/FirmwareModel.h"

#include <algorithm>
#include <cstring>

#include "srecord/SRecord.h"

namespace qvsim {

namespace {

constexpr uint32_t kGetVersion = 1;
constexpr uint32_t kIsSupported = 2;
constexpr uint32_t kInitWrite = 6;
constexpr uint32_t kInitFirmware = 20;
constexpr uint32_t kUpdate = 21;

constexpr size_t kBlockSize = 12;
constexpr uint32_t kWriteUnit = 3072;
constexpr uint32_t kMaximumImage = 1024 * 1024;
constexpr size_t kVersionReplySize = 160;
constexpr size_t kVersionTextOffset = 64;

// Bytes 0..63 of the version reply. The zero tail matters: a host that reads
// the reply a few bytes out of step finds no digits where the text should be.
constexpr char kVersionHeader[] = "QVFW update mode";

uint32_t Word(const uint8_t* data, size_t index)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | data[index * 4 + i];
    }
    return value;
}

// Written out bit by bit on purpose: the host has its own table-driven one,
// and the two must agree for an update to commit.
uint32_t Crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFF;
}

bool Supported(uint32_t code)
{
    return code == kGetVersion || code == kIsSupported || code == kInitWrite ||
           code == kInitFirmware || code == kUpdate;
}

std::string Number(uint64_t value)
{
    return std::to_string(value);
}

}  // namespace

FirmwareModel::FirmwareModel(FirmwareModelOptions options)
    : options_(std::move(options)), version_(options_.version)
{
}

std::vector<Reply> FirmwareModel::Receive(const uint8_t* data, size_t size)
{
    if (phase_ == Phase::Data) {
        return Data(data, size);
    }
    if (size == kBlockSize) {
        return Command(Word(data, 0), Word(data, 1), Word(data, 2));
    }
    // Data that comes when none is expected are refused like a chunk, so that
    // a host reading one acknowledgement per write stays in step.
    Refuse("a write of " + Number(size) + " bytes outside the data phase");
    if (phase_ != Phase::Spoiled) {
        ResetUpdate();
    }
    return {Block(kInitWrite, 0, static_cast<uint32_t>(incoming_.size()))};
}

std::vector<Reply> FirmwareModel::Command(uint32_t code, uint32_t param1, uint32_t param2)
{
    switch (code) {
    case kGetVersion: {
        Reply reply{Bytes(kVersionReplySize, 0), options_.replyDelayMs};
        std::memcpy(reply.bytes.data(), kVersionHeader, sizeof kVersionHeader - 1);
        // The last byte stays zero: the text always ends within the reply.
        const size_t length = std::min(version_.size(), kVersionReplySize - kVersionTextOffset - 1);
        std::memcpy(reply.bytes.data() + kVersionTextOffset, version_.data(), length);
        return {reply};
    }
    case kIsSupported:
        return {Block(kIsSupported, Supported(param1) ? 1 : 0, param1)};
    case kInitFirmware:
        lastRefusal_.clear();
        incoming_.clear();
        if (param2 < 1 || param2 > kMaximumImage) {
            Refuse("announced size " + Number(param2) + " is not between 1 byte and 1 MiB");
            ResetUpdate();
            return {Block(kInitFirmware, 0, param2)};
        }
        announcedCrc_ = param1;
        announcedSize_ = param2;
        phase_ = Phase::Announced;
        return {Block(kInitFirmware, 1, param2)};
    case kInitWrite:
        if (phase_ != Phase::Announced) {
            Refuse("write initialisation without an initialisation");
        } else if (param1 != kWriteUnit) {
            Refuse("write unit " + Number(param1) + ", not " + Number(kWriteUnit));
        } else if (param2 != announcedSize_) {
            Refuse("write initialisation for " + Number(param2) + " bytes, " +
                   Number(announcedSize_) + " announced");
        } else {
            phase_ = Phase::Data;
            return {};
        }
        ResetUpdate();
        return {};
    case kUpdate:
        return Commit(param1);
    default:
        Refuse("unknown command code " + Number(code));
        ResetUpdate();
        return {};
    }
}

std::vector<Reply> FirmwareModel::Data(const uint8_t* data, size_t size)
{
    const size_t received = incoming_.size();
    if (size == 0 || size > kWriteUnit) {
        Refuse("chunk of " + Number(size) + " bytes, not 1 to " + Number(kWriteUnit));
    } else if (received + size > announcedSize_) {
        Refuse("chunk of " + Number(size) + " bytes after " + Number(received) + " goes beyond the " +
               Number(announcedSize_) + " announced");
    } else {
        incoming_.insert(incoming_.end(), data, data + size);
        if (incoming_.size() == announcedSize_) {
            phase_ = Phase::Complete;
        }
        return {Block(kInitWrite, 1, static_cast<uint32_t>(incoming_.size()))};
    }
    phase_ = Phase::Spoiled;
    return {Block(kInitWrite, 0, static_cast<uint32_t>(received))};
}

std::vector<Reply> FirmwareModel::Commit(uint32_t unit)
{
    const uint32_t received = static_cast<uint32_t>(incoming_.size());
    const Phase phase = phase_;
    Bytes incoming = std::move(incoming_);
    ResetUpdate();
    const Reply refused = Block(kUpdate, 0, received);
    if (phase == Phase::Spoiled) {
        return {refused};
    }
    if (phase != Phase::Complete) {
        Refuse(phase == Phase::Idle ? "update without an initialisation"
                                    : "update without a write initialisation");
        return {refused};
    }
    if (unit != kWriteUnit) {
        Refuse("update names write unit " + Number(unit) + ", not " + Number(kWriteUnit));
        return {refused};
    }
    if (Crc32(incoming) != announcedCrc_) {
        Refuse("CRC-32 of the image does not match the announced one");
        return {refused};
    }
    const SRecordParseResult parsed = ParseSRecordImage(incoming.data(), incoming.size());
    if (!parsed.ok) {
        Refuse("image line " + Number(parsed.error.line) + ": " + SRecordErrorText(parsed.error));
        return {refused};
    }
    const std::string version = HeaderVersion(parsed.image);
    if (version.empty()) {
        Refuse("image header is not \"QVFW <version>\"");
        return {refused};
    }
    version_ = version;
    image_ = std::move(incoming);
    ++commits_;
    if (committed_) {
        committed_(*this);
    }
    return {Block(kUpdate, 1, received)};
}

Reply FirmwareModel::Block(uint32_t code, uint32_t param1, uint32_t param2) const
{
    Reply reply{Bytes(kBlockSize), options_.replyDelayMs};
    const uint32_t words[3] = {code, param1, param2};
    for (size_t i = 0; i < kBlockSize; ++i) {
        reply.bytes[i] = static_cast<uint8_t>(words[i / 4] >> (i % 4 * 8));
    }
    return reply;
}

void FirmwareModel::ResetUpdate()
{
    phase_ = Phase::Idle;
    incoming_.clear();
}

// The first refusal since the latest initialisation is the one that spoiled
// the update; what fails after it only follows from it.
void FirmwareModel::Refuse(std::string why)
{
    if (lastRefusal_.empty()) {
        lastRefusal_ = std::move(why);
    }
}

void FirmwareModel::OnCommit(std::function<void(const FirmwareModel&)> committed)
{
    committed_ = std::move(committed);
}

void FirmwareModel::Restore(std::string version, Bytes image)
{
    version_ = std::move(version);
    image_ = std::move(image);
    ResetUpdate();
}

void FirmwareModel::PowerCycle()
{
    ResetUpdate();
    lastRefusal_.clear();
}

const std::string& FirmwareModel::Version() const
{
    return version_;
}

const Bytes& FirmwareModel::Image() const
{
    return image_;
}

unsigned FirmwareModel::Commits() const
{
    return commits_;
}

const std::string& FirmwareModel::LastRefusal() const
{
    return lastRefusal_;
}

FirmwareModel::Phase FirmwareModel::CurrentPhase() const
{
    return phase_;
}

size_t FirmwareModel::BytesReceived() const
{
    return incoming_.size();
}

}  // namespace qvsim
