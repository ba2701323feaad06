// The overlay of a cell's corners: patient and study lines, the series,
// image and window lines, the trust and flag lines, the prior and
// other-patient tags, the maximize note and the orientation letters. The
// view flag `text` and the hidden-names switch decide what shows; the tags,
// the note, the approximate-trust and flag lines and the letters always show.

import type { CornerData } from './cornerData';

export interface CornerTextProps {
  data: CornerData;
  textShown: boolean;
  namesHidden: boolean;
  prior?: string;
  otherPatient: boolean;
  maximizedFrom?: string;
  onWindow(): void;
}

/** A line "W {number} · L ..." is the W/L button. */
const windowLine = /^W -?[0-9.]+ · L /;

const alwaysShownTrust = new Set(['approx', 'none']);

export function CornerText({ data, textShown, namesHidden, prior, otherPatient, maximizedFrom, onWindow }: CornerTextProps) {
  const topLeft = textShown ? (namesHidden ? data.topLeft : [...data.patient, ...data.topLeft]) : [];
  const strongFirst = textShown && !namesHidden && data.patient.length > 0;
  const [firstBottom, ...restBottom] = textShown ? data.bottomLeft : [];
  const showTrust = data.trust.text !== '' && (textShown || alwaysShownTrust.has(data.trust.level));

  return (
    <div className="overlay">
      <div className="corner tl">
        {topLeft.map((line, i) => (
          <div key={i} className={i === 0 && strongFirst ? 'strong' : undefined}>
            {line}
          </div>
        ))}
      </div>
      <div className="corner tr">
        {otherPatient && <div className="prior-tag other-patient-tag">⚠ คนละคนไข้กับช่องที่เลือก</div>}
        {prior && <div className="prior-tag">{prior}</div>}
        {textShown && <div className="series">{data.series}</div>}
        {textShown && data.topRight.map((line, i) => <div key={i}>{line}</div>)}
        {textShown && !namesHidden && data.institution && <div>{data.institution}</div>}
      </div>
      <div className="corner bl">
        {firstBottom !== undefined &&
          (data.se !== '' ? (
            <div className="im-line">
              <span className="se">{data.se}</span> · <span className="im">{firstBottom}</span>
            </div>
          ) : (
            <div>{firstBottom}</div>
          ))}
        {restBottom.map((line, i) => (
          <div key={i}>{line}</div>
        ))}
        {maximizedFrom !== undefined && <div className="note">ขยายจาก {maximizedFrom} · ดับเบิลคลิกเพื่อกลับ</div>}
      </div>
      <div className="corner br">
        {textShown &&
          data.bottomRight.map((line, i) =>
            windowLine.test(line) ? (
              <button key={i} type="button" className="window-line" tabIndex={-1} title="กำหนด W/L เอง (⇧W)" onClick={onWindow}>
                {line}
              </button>
            ) : (
              <div key={i}>{line}</div>
            ),
          )}
        {showTrust && <div className={`trust ${data.trust.level}`}>{data.trust.text}</div>}
        {data.flags.map((line, i) => (
          <div key={i} className="trust approx">
            {line}
          </div>
        ))}
      </div>
      {data.markers && (
        <>
          <div className="marker top">{data.markers.top}</div>
          <div className="marker right">{data.markers.right}</div>
          <div className="marker bottom">{data.markers.bottom}</div>
          <div className="marker left">{data.markers.left}</div>
        </>
      )}
    </div>
  );
}
