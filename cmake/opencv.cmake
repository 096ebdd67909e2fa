# OpenCV from the distribution's packages, which ship no OpenCVConfig.cmake:
# the headers and the three libraries the image codec uses are found directly.
find_path(KOVO_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(KOVO_OPENCV_CORE opencv_core REQUIRED)
find_library(KOVO_OPENCV_IMGCODECS opencv_imgcodecs REQUIRED)
find_library(KOVO_OPENCV_IMGPROC opencv_imgproc REQUIRED)
# The JPEG codec that the library itself decodes and encodes with, called
# directly for three-channel images (kovo/image/jpeg_codec.h).
find_package(JPEG REQUIRED)

# The framework with its image codec. The library's headers are system headers:
# their own warnings are not ours.
add_library(kovo_image INTERFACE)
target_include_directories(kovo_image SYSTEM INTERFACE ${KOVO_OPENCV_INCLUDE_DIR})
target_link_libraries(kovo_image INTERFACE kovo ${KOVO_OPENCV_IMGCODECS} ${KOVO_OPENCV_IMGPROC} ${KOVO_OPENCV_CORE}
                      JPEG::JPEG)
