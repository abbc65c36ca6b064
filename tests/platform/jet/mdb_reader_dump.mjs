// node mdb_reader_dump.mjs MDB_READER_DIR FILE TABLE: one table read by the mdb-reader package, as
// tab-separated lines (header first; \N for null; backslash, tab, CR and LF escaped), for the
// engine tests' cross-check.
import { readFileSync } from "fs";
import { join } from "path";
import { pathToFileURL } from "url";

const [dir, file, tableName] = process.argv.slice(2);
const MDBReader = (await import(pathToFileURL(join(dir, "lib/node/index.js")).href)).default;
const table = new MDBReader(readFileSync(file)).getTable(tableName);
const escape = (s) => s.replace(/\\/g, "\\\\").replace(/\t/g, "\\t").replace(/\r/g, "\\r").replace(/\n/g, "\\n");
const render = (v) => {
  if (v === null || v === undefined) return "\\N";
  if (typeof v === "boolean") return v ? "True" : "False";
  if (v instanceof Date) return v.toISOString().replace("T", " ").slice(0, 19);
  if (Buffer.isBuffer(v)) return v.toString("hex");
  return escape(String(v));
};
const names = table.getColumnNames();
const lines = [names.map(escape).join("\t")];
for (const row of table.getData()) lines.push(names.map((n) => render(row[n])).join("\t"));
process.stdout.write(lines.join("\n") + "\n");
