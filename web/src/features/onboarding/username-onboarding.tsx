import { useEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { USERNAME_MAX_LENGTH, username as usernameRule } from "@quorvel/domain";
import { api, onUsernameRequired, unwrap, ApiError } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session";
import { Button, Field } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { authErrorText } from "@/features/auth";
import { useFirstUseTurn } from "@/lib/first-use";
import { m } from "@/paraglide/messages.js";

export function UsernameOnboarding() {
  const { data: session } = useQuery(sessionQueryOptions);
  const queryClient = useQueryClient();
  const [asked, setAsked] = useState(false);
  const [value, setValue] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => onUsernameRequired(() => setAsked(true)), []);

  const me = session?.me;
  const turn = useFirstUseTurn("username", me != null && (!me.user.username || asked));
  if (!turn) return null;

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    const parsed = usernameRule.safeParse(value.trim().toLowerCase());
    if (!parsed.success) return setError(m.error_username());
    setBusy(true);
    setError(null);
    try {
      unwrap(await api.me.username.post({ username: parsed.data }));
      setAsked(false);
      await queryClient.invalidateQueries({ queryKey: ["me"] });
    } catch (e) {
      setError(
        e instanceof ApiError && (e.code === "conflict" || e.code === "username_taken")
          ? m.auth_error_username_taken()
          : authErrorText(e instanceof ApiError ? e.code : ""),
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open title={m.username_title()} description={m.username_text()}>
      <form onSubmit={submit} className="flex flex-col gap-3" noValidate>
        <Field
          label={m.field_username()}
          name="onboarding-username"
          value={value}
          onChange={(e) => setValue(e.target.value)}
          error={error}
          hint={m.field_username_hint()}
          autoComplete="username"
          maxLength={USERNAME_MAX_LENGTH}
        />
        <Button type="submit" busy={busy}>
          {m.username_submit()}
        </Button>
      </form>
    </Modal>
  );
}
