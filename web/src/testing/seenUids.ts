/** The caller's side of admission: SOP Instance UIDs seen so far. */
export function seenUids() {
  const seen = new Set<string>();
  return {
    seen,
    isNew: (uid: string) => {
      if (seen.has(uid)) return false;
      seen.add(uid);
      return true;
    },
    unsee: (uid: string) => {
      seen.delete(uid);
    },
  };
}
