// The feed store's records and their JSON form, for the code that uses
// both: the records (record_types.h, with kind.h and item_list.h), the
// writer and the reader (record_writer.h, record_reader.h, the field tables
// they share in record_fields.h) and the JSON values as the program spells
// them (util/json_writer.h).
#pragma once

#include "store/record_reader.h"
#include "store/record_types.h"
#include "store/record_writer.h"
#include "util/json_writer.h"
