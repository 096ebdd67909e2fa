/*
 * Builds the variant's element name, "SKYBOX_V12" for variant 12 for example, and leaves finding
 * it below "SkyboxProcess" to compute_setting_element.
 */
#include "pavix_skybox/skybox/skybox_settings.h"

#include <string>

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

Kovo::XmlParser compute_setting_xml (const Kovo::String<char> &working_path, const Kovo::LENGTH &variant) {
  const std::string element = "SKYBOX_V" + std::to_string (variant);
  return compute_setting_element (working_path, std::string_view ("SkyboxProcess"), std::string_view (element));
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
