#include "model/FrameClassifierModel.h"
#include "ocr/TesseractTextRecognitionService.h"
#include "vision/Services.h"

namespace kelvane::vision {

VisionServices VisionServices::standard() {
    return VisionServices{std::make_shared<ocr::TesseractTextRecognitionService>(),
                          std::make_shared<model::FrameClassifierModelService>()};
}

} // namespace kelvane::vision
