#pragma once
// ConsistencyProc: the static procedures that all processes share, under one
// name: the settings and data documents, the common procedures (identifier
// bits, inverse order, time text, tolerances) and the geometry. Each group
// keeps its own header; this class only joins them.

#include "pavix_common/consistency_common_proc.h"
#include "pavix_common/consistency_document_proc.h"
#include "pavix_common/consistency_geometry_proc.h"

namespace Pavix {

class ConsistencyProc : public ConsistencyDocumentProc, public ConsistencyCommonProc, public ConsistencyGeometryProc {
 public:
  ConsistencyProc () = delete;
};

}  // namespace Pavix
