import { iconTable } from './iconTable';

/** One pictogram by name; an unknown name gives the empty span. */
export function Icon({ name }: { name: string }) {
  const markup = iconTable[name];
  return <span className="icon" aria-hidden="true" dangerouslySetInnerHTML={markup ? { __html: markup } : undefined} />;
}
