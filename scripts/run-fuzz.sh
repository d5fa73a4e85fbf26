#!/bin/bash
# Runs every libFuzzer target of a fuzz build (-DDOSSARA_FUZZ=ON) for a while each and prints
# one line per target: executions, coverage, corpus size and whether it crashed.
#   [FUZZ_TARGETS="a b"] scripts/run-fuzz.sh [build folder (build-fuzz)] [seconds per target (60)]
#                                             [targets at once (3)]
# Seeds come from the repository (the zip corpora, the script corpus, the metafiles) or are made here (a
# template package, a code module); each target works on its own copy under the scratch folder
# it prints, where a crashing input is left as crash-*.
set -u
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-60}
jobs=${3:-3}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/dossara-fuzz.XXXXXX")
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$source_dir/testsupport/lsan_suppressions.txt

seed() {  # seed <target> <file>...
    mkdir -p "$work/$1/corpus"
    shift_target=$1
    shift
    [ $# -gt 0 ] && cp "$@" "$work/$shift_target/corpus/" 2>/dev/null
    return 0
}

zips=("$source_dir"/services/tests/data/corpus/*.zip "$source_dir"/services/tests/data/hostile/*.zip)
seed dossara_services_directory_fuzz "${zips[@]}"
seed dossara_services_join_fuzz "${zips[@]}"
seed dossara_platform_zip_reader_fuzz "${zips[@]}"
mkdir -p "$work/dossara_services_extract_fuzz/corpus"
for z in "${zips[@]}"; do
    for options in '\x01' '\x03' '\x04'; do
        { printf "$options"; cat "$z"; } > "$work/dossara_services_extract_fuzz/corpus/$(basename "$z" .zip)-$(printf "$options" | od -An -tx1 | tr -d ' ').zip"
    done
done
seed dossara_report_script_fuzz "$source_dir"/report/script/tests/data/corpus/*.pas
seed dossara_report_script_module_fuzz "$source_dir"/report/script/tests/data/corpus/*.pas
seed dossara_platform_paint_fuzz "$source_dir"/platform/paint/tests/data/emf/*.emf
seed dossara_platform_richtext_fuzz "$source_dir"/platform/richtext/tests/data/*.rtf
python3 - "$work" <<'PY'
import io, struct, sys, zipfile
work = sys.argv[1]
# A template package: a 2x2 picture, a description, the file list and one file.
width, height = 2, 2
row = b"\x10\x20\x30" * width + b"\x00" * ((4 - 3 * width % 4) % 4)
pixels = row * height
bmp = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + struct.pack(
    "<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Image.bmp", bmp)
    z.writestr("Desc.txt", "Addresses of the lending library's members\r\n")
    z.writestr("FileList.txt", "Hierarchy.DB\r\n")
    z.writestr("Hierarchy.DB", b"\x00" * 64)
import os
os.makedirs(f"{work}/dossara_services_template_import_fuzz/corpus", exist_ok=True)
open(f"{work}/dossara_services_template_import_fuzz/corpus/package.zip", "wb").write(buf.getvalue())
module = """//@ var
var
  Lines: TStringList;
  Count: Integer;
//@ oncreate
procedure GlobalOnCreate;
begin
  Lines := TStringList.Create;
  Count := 0;
end;
//@ global
function Twice(A: Integer): Integer;
begin
  Result := A * 2;
end;
//@ handler DetailBand1 BeforePrint
procedure DetailBand1BeforePrint;
begin
  case Count of
    0: Lines.Add('first');
    1, 2: Lines.Add('early');
  else
    Lines.Add(IntToStr(Twice(Count)));
  end;
  Count := Count + 1;
end;
//@ ondestroy
procedure GlobalOnDestroy;
begin
  Lines.Free;
end;
"""
os.makedirs(f"{work}/dossara_report_script_module_fuzz/corpus", exist_ok=True)
open(f"{work}/dossara_report_script_module_fuzz/corpus/module.txt", "w").write(module)
PY

# FUZZ_TARGETS (names, space separated) picks some of them.
targets=$(find "$build" -maxdepth 4 -type f -perm -u+x -name 'dossara_*_fuzz' | sort)
if [ -n "${FUZZ_TARGETS:-}" ]; then
    targets=$(for t in $FUZZ_TARGETS; do echo "$targets" | grep "/$t\$"; done)
fi
echo "scratch folder: $work"
run_one() {
    local exe=$1 name
    name=$(basename "$exe")
    mkdir -p "$work/$name/corpus"
    (cd "$work/$name" && "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 corpus > log.txt 2>&1)
    local rc=$?
    local done_line execs
    done_line=$(grep -a -E '^#[0-9]+[[:space:]]+DONE' "$work/$name/log.txt" | tail -1)
    execs=$(grep -a 'stat::number_of_executed_units' "$work/$name/log.txt" | awk '{print $2}')
    printf '%-42s rc=%-3s execs=%-9s %s\n' "$name" "$rc" "${execs:-?}" \
        "$(echo "$done_line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*')"
    ls "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* 2>/dev/null
}
export -f run_one
export work seconds
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
