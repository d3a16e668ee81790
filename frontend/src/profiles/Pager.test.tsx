import '../i18n';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Pager } from './Pager';

const buttons = () => ['«', '‹', '›', '»'].map((symbol) => screen.getByRole('button', { name: symbol }) as HTMLButtonElement);

describe('pager', () => {
  it.each([
    { page: 1, pages: 1, disabled: [true, true, true, true] },
    { page: 1, pages: 3, disabled: [true, true, false, false] },
    { page: 2, pages: 3, disabled: [false, false, false, false] },
    { page: 3, pages: 3, disabled: [false, false, true, true] },
  ])('page $page of $pages: the buttons that lead nowhere are off', ({ page, pages, disabled }) => {
    render(<Pager page={page} pages={pages} pageSize={10} onPage={() => {}} onPageSize={() => {}} />);
    expect(buttons().map((button) => button.disabled)).toEqual(disabled);
    expect(screen.getByText(`${page} / ${pages}`)).toBeTruthy();
  });

  it('moves to the first, previous, next and last page', () => {
    const onPage = vi.fn();
    render(<Pager page={3} pages={5} pageSize={10} onPage={onPage} onPageSize={() => {}} />);
    for (const button of buttons()) fireEvent.click(button);
    expect(onPage.mock.calls.map(([page]) => page)).toEqual([1, 2, 4, 5]);
  });

  it('a new page size goes back to page 1', () => {
    const onPage = vi.fn();
    const onPageSize = vi.fn();
    render(<Pager page={4} pages={5} pageSize={10} onPage={onPage} onPageSize={onPageSize} compact />);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '50' } });
    expect(onPageSize).toHaveBeenCalledWith(50);
    expect(onPage).toHaveBeenCalledWith(1);
  });
});
