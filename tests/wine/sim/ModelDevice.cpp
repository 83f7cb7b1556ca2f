// The bridge to the native build's device model, kept in a file of its own
// because the model's header brings the POSIX platform layer's Windows types.
#if QV_WINE_WITH_MODEL
#include "platform/posix/sim/FirmwareModel.h"
#endif

#include "tests/wine/sim/Harness.h"

namespace qvwine {

#if QV_WINE_WITH_MODEL

namespace {

class ModelBridge : public DeviceModel {
public:
    explicit ModelBridge(const std::string& version)
        : model_([&] {
              qvsim::FirmwareModelOptions options;
              options.version = version;
              return options;
          }())
    {
    }

    std::vector<Reply> Receive(const uint8_t* data, size_t size) override
    {
        std::vector<Reply> out;
        for (const qvsim::Reply& r : model_.Receive(data, size)) {
            out.push_back({Bytes(r.bytes.begin(), r.bytes.end()), r.afterMs});
        }
        return out;
    }

    ModelState State() const override
    {
        return {model_.Version(), Bytes(model_.Image().begin(), model_.Image().end()),
                model_.Commits(), model_.LastRefusal()};
    }

private:
    qvsim::FirmwareModel model_;
};

}  // namespace

std::unique_ptr<DeviceModel> MakeDeviceModel(const std::string& version)
{
    return std::make_unique<ModelBridge>(version);
}

bool DeviceModelAvailable()
{
    return true;
}

#else

std::unique_ptr<DeviceModel> MakeDeviceModel(const std::string&)
{
    return nullptr;
}

bool DeviceModelAvailable()
{
    return false;
}

#endif

}  // namespace qvwine
