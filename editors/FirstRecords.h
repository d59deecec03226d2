// The records the registers cannot sell without: an IVA rate in iva.f and a
// department in dtos.f. An editor that needs them gives an empty file its
// first record, written and journalled as every new record is, so that the
// registers hear of it without waiting for an edit.
#pragma once

#include <cstdint>

#include "store/Updates.h"

// An empty iva.f gets the rate 0 at 21 %. Gives in first the code of iva.f's
// first rate (the lowest), 0 when it cannot be read. False, after its
// refusal was said, when iva.f was empty and the rate could not be written:
// iva.f holds no rate.
bool EnsureFirstRate(Updates& journal, uint8_t& first);

// An empty dtos.f gets "Departamento 1", at the rate given (iva.f's first),
// without bottles or internal tax. Gives in first the number of dtos.f's
// first department (the lowest), 1 when it cannot be read. False, after its
// refusal was said, when dtos.f was empty and the department could not be
// written.
bool EnsureFirstDepartment(Updates& journal, uint8_t rate, uint16_t& first);
