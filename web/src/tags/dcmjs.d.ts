// The part of dcmjs the tag browser reads: its data dictionary by keyword.
declare module 'dcmjs' {
  const dcmjs: {
    data: { DicomMetaDictionary: { nameMap: Record<string, { tag?: string } | undefined> } };
  };
  export default dcmjs;
}
