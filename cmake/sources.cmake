# The program's sources, by folder, for the native build and the web page's alike.
# The folders go one way down: calc and cli over records, records over number, door
# and codec, door over codec. The POSIX platform and the workers on the C++
# library's threads are the native build's alone; the web page has platforms of its
# own.
set(thermexp_number_sources number/extended.cpp number/real_text.cpp number/binary_fraction.cpp)
set(thermexp_codec_sources codec/cp932.cpp)
set(thermexp_door_sources door/platform.cpp door/terminal_presentation.cpp)
set(thermexp_door_native_sources door/posix_platform.cpp door/thread_workers.cpp)
set(thermexp_records_sources
  records/output.cpp records/channel.cpp records/program_end.cpp records/records.cpp
  records/field_conversion.cpp records/field_input.cpp records/floating_point.cpp
  records/pause.cpp)
set(thermexp_calc_sources
  calc/screen.cpp calc/catalogue.cpp calc/calculation.cpp calc/report.cpp calc/dialogue.cpp)
set(thermexp_cli_sources
  cli/decimal.cpp cli/options.cpp cli/table_writers.cpp cli/svg_chart.cpp cli/one_shot.cpp
  cli/own_material.cpp cli/parallel_rows.cpp cli/pdf_output.cpp cli/joint_options.cpp cli/joint_table.cpp
  cli/joint.cpp cli/joint_chart.cpp)
# The text layer: the records with what they stand on.
set(thermexp_textio_sources ${thermexp_number_sources} ${thermexp_codec_sources}
  ${thermexp_door_sources} ${thermexp_records_sources})
