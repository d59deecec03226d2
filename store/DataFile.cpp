/*
 * Defines the base class's virtual destructor out of line.
 */
#include "store/DataFile.h"

BaseDatafileObject::~BaseDatafileObject() = default;
