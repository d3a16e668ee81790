import { describe, expect, it } from 'vitest';
import i18n from '../i18n';
import { ChannelClosedError, type ChannelEnd } from '../bridge';
import { saveFailureText } from './saveFailureText';

const cutOff = (cause: ChannelEnd['cause'], code: number) => new ChannelClosedError({ cause, code }, '');

describe('the text of a failed save', () => {
  it.each([
    [
      'en',
      'a newer page took over',
      cutOff('replaced', 4000),
      'The roast could not be saved: this page is no longer connected to Brimvale (another page took over), so it cannot save from here.',
    ],
    [
      'en',
      'brimvale stopped or restarted',
      cutOff('ended', 1006),
      'The roast could not be saved: this page is no longer connected to Brimvale (Brimvale stopped or restarted), so it cannot save from here.',
    ],
    [
      'en',
      'brimvale closed the connection',
      cutOff('closed', 1009),
      'The roast could not be saved: this page is no longer connected to Brimvale (Brimvale closed the connection (code 1009)), so it cannot save from here.',
    ],
    [
      'ko',
      'a newer page took over',
      cutOff('replaced', 4000),
      '로스팅을 저장하지 못했습니다: 이 페이지는 더 이상 Brimvale에 연결되어 있지 않아(다른 페이지가 연결을 넘겨받았습니다) 여기서는 저장할 수 없습니다.',
    ],
    ['en', 'the database refused the write', 'refused for the test', 'The roast could not be saved: refused for the test. It is kept here; try Save again.'],
    ['en', 'a command failed with an error', new Error('disk full'), 'The roast could not be saved: disk full. It is kept here; try Save again.'],
  ])('%s: %s', (language, _case, failure, expected) => {
    expect(saveFailureText(failure, i18n.getFixedT(language))).toBe(expected);
  });
});
