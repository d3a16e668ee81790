#pragma once

#include <span>
#include <string>
#include <vector>

#include "rest/table_catalog.h"
#include "server/answer_body.h"
#include "server/http_types.h"
#include "storage/sql_value.h"

namespace brimvale::cloud {

// The rows a table request answers, written as JSON text straight from the
// engine's rows as they come (no tree of the whole answer): an array of
// objects, or the one object a single-row request asked for. The text counts
// against the shared answer memory, for `holder`, until it has been sent.
class RowsAnswer {
 public:
  RowsAnswer(AnswerMemory& memory, std::string holder, std::size_t max_bytes, std::vector<const Column*> columns,
             bool single);

  void add(std::span<const SqlCell> row);
  // The response with the rows; a single-row request that found no row, or
  // several, throws RestError 406 (PGRST116).
  HttpResponse respond(unsigned status);

 private:
  void write_value(const SqlCell& cell, const Column& column);

  AnswerText text_;
  std::vector<const Column*> columns_;
  bool single_;
  std::size_t rows_ = 0;
};

}  // namespace brimvale::cloud
