// A list of the user's own records (addresses, payment methods, meetup spots): add, edit,
// delete and choose the default, each form validated by the shared domain schema.
import { useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import type { z } from "zod";
import { api, unwrap } from "@/lib/api/client";
import { Button, ErrorText } from "@/components/ui";
import { ownedQueryOptions, useSave, type Owned, type OwnedPath } from "./api";
import { Loading } from "./section";
import { m } from "@/paraglide/messages.js";

export type FieldErrors = Record<string, string>;

const KNOWN: Record<string, () => string> = {
  invalid_ph_mobile: m.error_ph_mobile,
  "four digits": m.error_postal_code,
  invalid_psgc: m.error_place,
  invalid_paypal: m.error_paypal,
  "account number of 6 to 20 digits": m.error_bank_account,
};

/** Turns the shared schema's issues into one readable message per field. */
export function issuesToErrors(error: z.ZodError): FieldErrors {
  const errors: FieldErrors = {};
  for (const issue of error.issues) {
    const key = String(issue.path[0] ?? "form");
    if (errors[key]) continue;
    const known = KNOWN[issue.message];
    if (known) errors[key] = known();
    else if (issue.code === "too_small") errors[key] = m.error_required();
    else if (issue.code === "too_big") errors[key] = m.error_too_long();
    else errors[key] = m.error_invalid();
  }
  return errors;
}

type Props<Draft> = {
  path: OwnedPath;
  schema: z.ZodType;
  empty: Draft;
  fromRecord: (record: Owned) => Draft;
  toInput: (draft: Draft) => unknown;
  summary: (record: Owned) => ReactNode;
  form: (draft: Draft, set: (d: Draft) => void, errors: FieldErrors) => ReactNode;
  hasDefault?: boolean;
  emptyText: string;
};

export function OwnedList<Draft>({
  path,
  schema,
  empty,
  fromRecord,
  toInput,
  summary,
  form,
  hasDefault = true,
  emptyText,
}: Props<Draft>) {
  const query = useQuery(ownedQueryOptions(path));
  const key = ownedQueryOptions(path).queryKey;
  const [editing, setEditing] = useState<{ id: string | null; draft: Draft } | null>(null);
  const [errors, setErrors] = useState<FieldErrors>({});
  const save = useSave(
    async ({ id, body }: { id: string | null; body: unknown }) =>
      unwrap(id ? await api.me[path](id).put(body) : await api.me[path].post(body)),
    [...key],
  );
  const remove = useSave(async (id: string) => unwrap(await api.me[path](id).delete()), [...key]);
  const makeDefault = useSave(async (id: string) => unwrap(await api.me[path](id).default.post({})), [...key]);

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    if (!editing) return;
    const parsed = schema.safeParse(toInput(editing.draft));
    if (!parsed.success) return setErrors(issuesToErrors(parsed.error));
    setErrors({});
    save.mutate({ id: editing.id, body: parsed.data }, { onSuccess: () => setEditing(null) });
  };

  return (
    <Loading query={query}>
      {(items) => (
        <div className="flex flex-col gap-3">
          {items.length === 0 && !editing ? (
            <p className="text-sm text-zinc-600 dark:text-zinc-400">{emptyText}</p>
          ) : null}
          <ul className="flex flex-col gap-2">
            {items.map((item) => (
              <li
                key={item.id}
                className="flex flex-wrap items-center gap-3 rounded-xl border border-zinc-200 p-3 text-sm dark:border-zinc-800"
              >
                <div className="min-w-0 flex-1">{summary(item)}</div>
                {hasDefault && item.isDefault ? (
                  <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-900 dark:bg-amber-400/20 dark:text-amber-200">
                    {m.default_badge()}
                  </span>
                ) : null}
                {hasDefault && !item.isDefault ? (
                  <Button variant="ghost" onClick={() => makeDefault.mutate(item.id)}>
                    {m.make_default()}
                  </Button>
                ) : null}
                <Button
                  variant="ghost"
                  onClick={() => {
                    setErrors({});
                    setEditing({ id: item.id, draft: fromRecord(item) });
                  }}
                >
                  {m.edit()}
                </Button>
                <Button variant="ghost" onClick={() => confirm(m.settings_confirm_delete()) && remove.mutate(item.id)}>
                  {m.delete()}
                </Button>
              </li>
            ))}
          </ul>
          {editing ? (
            <form
              onSubmit={submit}
              noValidate
              className="flex flex-col gap-3 rounded-xl bg-zinc-50 p-4 dark:bg-zinc-950"
            >
              {form(editing.draft, (draft) => setEditing({ ...editing, draft }), errors)}
              {errors.form ? <ErrorText>{errors.form}</ErrorText> : null}
              <div className="flex justify-end gap-2">
                <Button type="button" variant="ghost" onClick={() => setEditing(null)}>
                  {m.cancel()}
                </Button>
                <Button type="submit" busy={save.isPending}>
                  {m.save()}
                </Button>
              </div>
            </form>
          ) : (
            <div>
              <Button
                variant="secondary"
                onClick={() => {
                  setErrors({});
                  setEditing({ id: null, draft: empty });
                }}
              >
                {m.add()}
              </Button>
            </div>
          )}
        </div>
      )}
    </Loading>
  );
}
