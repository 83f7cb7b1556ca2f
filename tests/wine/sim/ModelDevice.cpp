// The bridge to the native build's device model, kept in a file of its own
// because the model's header brings the POSIX platform layer's Windows types.
#if QV_WINE_WITH_MODEL
#include "platform/posix/sim/FirmwareModel.h"
#endif

#include <algorithm>

#include "tests/wine/sim/Harness.h"

namespace qvwine {

#if QV_WINE_WITH_MODEL

namespace {

uint32_t Word(const uint8_t* data, size_t index)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | data[index * 4 + i];
    }
    return value;
}

// The quirks sit between the wire and the model, so that the model itself
// stays the sound mouse that every other test knows.
class ModelBridge : public DeviceModel {
public:
    ModelBridge(const std::string& version, const ModelQuirks& quirks)
        : model_([&] {
              qvsim::FirmwareModelOptions options;
              options.version = version;
              return options;
          }()),
          quirks_(quirks),
          firstVersion_(version)
    {
    }

    std::vector<Reply> Receive(const uint8_t* data, size_t size) override
    {
        const bool command = size == 12 && model_.CurrentPhase() != qvsim::FirmwareModel::Phase::Data;
        const uint32_t code = command ? Word(data, 0) : 0;
        if (code == 20 && quirks_.initAnswer != 1) {
            return {{Block(20, quirks_.initAnswer, Word(data, 2)), 1}};
        }
        if (code == 2 && Word(data, 1) == 6 && quirks_.writeQueryAnswer != 1) {
            if (quirks_.writeQueryAnswer < 0) {
                return {};
            }
            return {{Block(2, static_cast<uint32_t>(quirks_.writeQueryAnswer), 6), 1}};
        }
        std::vector<Reply> out;
        for (const qvsim::Reply& r : model_.Receive(data, size)) {
            out.push_back({Bytes(r.bytes.begin(), r.bytes.end()), r.afterMs});
        }
        if (code == 1 && quirks_.keepsOldVersion && !out.empty() && out[0].bytes.size() == 160) {
            // The version text lies at byte 64 of the reply, zero-padded.
            Bytes& reply = out[0].bytes;
            std::fill(reply.begin() + 64, reply.end(), 0);
            std::copy(firstVersion_.begin(), firstVersion_.end(), reply.begin() + 64);
        }
        return out;
    }

    ModelState State() const override
    {
        return {model_.Version(), Bytes(model_.Image().begin(), model_.Image().end()),
                model_.Commits(), model_.LastRefusal()};
    }

    void PowerCycle() override { model_.PowerCycle(); }

private:
    qvsim::FirmwareModel model_;
    ModelQuirks quirks_;
    std::string firstVersion_;
};

}  // namespace

std::unique_ptr<DeviceModel> MakeDeviceModel(const std::string& version, const ModelQuirks& quirks)
{
    return std::make_unique<ModelBridge>(version, quirks);
}

bool DeviceModelAvailable()
{
    return true;
}

#else

std::unique_ptr<DeviceModel> MakeDeviceModel(const std::string&, const ModelQuirks&)
{
    return nullptr;
}

bool DeviceModelAvailable()
{
    return false;
}

#endif

}  // namespace qvwine
