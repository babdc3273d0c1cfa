// Reading an export file as text in the browser. Exports are UTF-8 nearly always; a file that
// is not valid UTF-8 is read as Windows-1252, the other character set spreadsheets save in,
// so accented names come through instead of turning into replacement marks.

export function decodeExport(bytes: ArrayBuffer): string {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

/** Reads the file with progress reports (0–1) for large files. */
export function readExport(file: File, onProgress: (share: number) => void): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onprogress = (e) => {
      if (e.lengthComputable) onProgress(e.loaded / e.total);
    };
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.onload = () => resolve(decodeExport(reader.result as ArrayBuffer));
    reader.readAsArrayBuffer(file);
  });
}
